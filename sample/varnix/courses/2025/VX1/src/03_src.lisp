#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("utils" "02_src")) |#
;; Lecture 3: lists.
(defun list-length* (list)
  (if (null list) 0 (+ 1 (list-length* (cdr list)))))

(defun list-average (list)
  (average (car list) (car (cdr list))))
