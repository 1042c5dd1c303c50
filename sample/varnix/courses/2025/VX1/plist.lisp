;;; VX1 of the current academic year: lectures 1 to 3 are released; lecture 4 is prepared and shown
;;; only in teacher mode. The files of lecture 3 are ordered by the course's own sort order.
(:START-TIME 3965068800
 :LAST-LECTURE 3
 :LECTURE-NAMES ((1 . "Expressions") (2 . "Functions") (3 . "Lists") (4 . "Recursion"))
 :FILE-SORT-ORDER ("*_lecture.pdf" "*.pdf" "*_src.lisp" "*_examples.lisp" "*_excercises.lisp"
                   "homework*.lisp" "student.lisp"))
