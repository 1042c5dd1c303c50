#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON :PREVIOUS) |#
;; Depends on the previous file of the course that is loaded automatically (03_src), which in
;; turn names its dependencies explicitly.
(defun second-of (list)
  (first (rest list)))
