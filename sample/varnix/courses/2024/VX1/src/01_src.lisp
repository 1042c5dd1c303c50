#| varnix-plist: (:YEAR 2024 :COURSE "VX1" :LECTURE 1 :LOADP T) |#
;; Lecture 1: expressions.
(defun twice (x)
  (* 2 x))
