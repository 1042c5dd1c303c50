#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("03_circle_a_excercises")) |#
;; This file and 03_circle_a_excercises depend on each other: both are reported.
(defun circle-b ()
  :b)
