#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3) |#
;; Exercises of lecture 3: write LIST-SUM, which adds the numbers of a list.
