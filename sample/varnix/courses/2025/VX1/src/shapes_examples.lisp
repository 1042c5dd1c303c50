#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 2 :LOADP NIL) |#
;; Shapes: AREA has a method for each kind of shape and one :AROUND method for all of them.

(bind c (make-circle 2) "A circle of radius 2.")

(area c)

(area (make-square 3))

;; Tracing shows each method of AREA as it is entered and left.
(trace area)

(area (make-rectangle 2 5))

(untrace area)

;; A traced recursive function shows every level.
(trace fact)

(fact 3)

(untrace fact)

;; STEPWISE computes every part once, in order.
(stepwise (+ (area c) (area (make-square 3))))
