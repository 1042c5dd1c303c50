#| varnix-plist: (:YEAR 2024 :COURSE "VX1" :LECTURE 2 :LOADP T) |#
;; Lecture 2: functions.
(defun square (x)
  (* x x))
