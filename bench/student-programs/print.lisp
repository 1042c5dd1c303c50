(defun row (i j) (cond ((= j 0) nil) (t (format t "~d~%" j) (row i (- j 1)))))
(defun rows (i) (cond ((= i 0) nil) (t (row i 1000) (rows (- i 1)))))
(defun timed () (rows 1000))
