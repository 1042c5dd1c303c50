#| varnix-plist: (:YEAR 2025 :COURSE "VX2" :LECTURE 1 :LOADP T) |#
;; Lecture 1: objects.
(defun make-point (x y)
  (list x y))
