#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LOADP T :DEPENDS-ON NIL) |#
;; Helpers of the whole course; loaded first, belongs to no lecture.
(defun average (a b)
  (/ (+ a b) 2))
