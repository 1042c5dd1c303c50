#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 2 :LOADP T) |#
;; Lecture 2: functions.
(defun square (x)
  (* x x))

(defun sum-of-squares (a b)
  (+ (square a) (square b)))
