#| varnix-plist: (:YEAR 2024 :COURSE "VX1" :LECTURE 3 :LOADP T) |#
;; Lecture 3: recursion.
(defun fact (n)
  (if (= n 0) 1 (* n (fact (- n 1)))))
