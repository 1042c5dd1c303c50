#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 1) |#
;; Homework of lecture 1.
