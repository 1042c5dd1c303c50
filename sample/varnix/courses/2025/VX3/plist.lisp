;;; A course that has not started: it is not offered in the course list.
(:START-TIME 4102444800
 :LAST-LECTURE 0)
