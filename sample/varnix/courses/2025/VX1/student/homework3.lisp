#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3) |#
;; Homework of lecture 3.
