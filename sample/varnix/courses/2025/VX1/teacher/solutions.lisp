#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3) |#
;; Model solutions of lecture 3, for teachers only (mirrored in teacher mode).
(defun list-sum (list)
  (if (null list) 0 (+ (car list) (list-sum (cdr list)))))
