#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 2) |#
(square 12)
(sum-of-squares 3 4)
