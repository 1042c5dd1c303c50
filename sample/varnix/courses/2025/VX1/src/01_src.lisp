#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 1 :LOADP T :DEPENDS-ON NIL) |#
;; Lecture 1: expressions.

(+ 1 2)

(* 6 7)
