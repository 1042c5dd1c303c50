(defun build (n) (if (= n 0) nil (cons n (build (- n 1)))))
(defun sum (l) (if (null l) 0 (+ (car l) (sum (cdr l)))))
(defun timed () (sum (build 100000)))
