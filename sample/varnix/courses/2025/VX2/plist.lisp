;;; VX2, a second course of the year that builds on VX1. Choose it with "Freezed" set to stay at a
;;; lecture of your choice.
(:START-TIME 3965068800
 :LAST-LECTURE 1
 :LECTURE-NAMES ((1 . "Objects") (2 . "Messages"))
 :DEPENDENCY-COURSES ((:NAME "VX1" :YEAR 2025)))
