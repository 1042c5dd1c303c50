#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 1) |#
;; Examples of lecture 1: evaluate them one by one.
(twice 21)
(average 1 2)
