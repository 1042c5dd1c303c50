#| varnix-plist: (:YEAR 2024 :COURSE "VX1" :LECTURE 3) |#
;; Your solutions for lecture 3.
