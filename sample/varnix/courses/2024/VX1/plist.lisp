;;; VX1 of the previous academic year: finished; its students move on to VX1 of the next year.
(:START-TIME 3933532800
 :LAST-LECTURE 3
 :LECTURE-NAMES ((1 . "Expressions") (2 . "Functions") (3 . "Recursion"))
 :NEXT-COURSE "VX1"
 :NEXT-COURSE-YEAR 2025)
