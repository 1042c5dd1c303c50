;;; A demonstration patch of the sample server: the message for an unbound variable also tells the
;;; student what to check.
(patch unbound-variable-hint "The unbound-variable message says what to check." 202 200)

(in-package "MODEL")

(defmethod %translate ((condition unbound-variable))
  (list "Unbound variable ~s. Check its spelling, or define it before you use it. "
        (cell-error-name condition)))
