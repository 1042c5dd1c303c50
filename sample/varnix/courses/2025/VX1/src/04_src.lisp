#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 4 :LOADP T) |#
;; Lecture 4: recursion (not released yet).
(defun fact (n)
  (if (= n 0) 1 (* n (fact (- n 1)))))
