#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 1 :LOADP T) |#
;; Lecture 1: expressions.

(+ 1 2)

(* 6 7)

(defun twice (x)
  (* 2 x))
