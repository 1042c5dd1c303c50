#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3) |#
;; Your solutions for lecture 3. This file is yours: it is copied into your user directory.
(defun list-sum (list)
  0)
