(:START-TIME 3965673600
 :LAST-LECTURE 2
 :LECTURE-NAMES ((1 . "Expressions") (2 . "Functions")))
