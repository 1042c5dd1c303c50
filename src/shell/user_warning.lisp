;;; User warnings: one channel for Lisp and C++. A warning signalled on either side goes through the
;;; Lisp condition system; C++ handlers (model::UserWarningHandler) take part through the boundary's
;;; warning hook, which asks them at the point of the handler chain where they were installed.
(in-package "UTILS")

(define-condition user-warning (warning) ()
  (:documentation "A warning meant for the user; subclasses give the report."))

(define-condition simple-user-warning (user-warning simple-warning) ())

(defun %make-warning (datum arguments base-class simple-class not-subtype-message)
  (let ((base (and base-class (find-class base-class nil))))
    (cond ((stringp datum)
           (unless (find-class simple-class nil)
             (error "The warning class ~s is not defined. " simple-class))
           (make-condition simple-class :format-control datum :format-arguments arguments))
          ((symbolp datum)
           (let ((class (find-class datum nil)))
             (unless (and class base (subtypep class base))
               (error not-subtype-message datum))
             (apply #'make-condition datum arguments)))
          ((and base (typep datum base)) datum)
          (t (error 'type-error :datum datum
                                :expected-type (list 'or 'string 'symbol (or base-class 'warning)))))))

(defun %signal-user-warning (condition)
  "Signals CONDITION as a warning. When no handler muffles it, it is shown to the user."
  (restart-case
      (progn (signal condition)
             (display-warning-no-muffle condition))
    (muffle-warning ()
      :report "Ignore the warning."
      nil))
  nil)

(defun %signal-warning (condition)
  (if (typep condition 'user-warning)
      (%signal-user-warning condition)
      (warn condition)))

(defun user-warn (datum &rest arguments)
  "Signals a user warning made from DATUM: a format control, the name of a USER-WARNING class with
initialisation arguments, or a USER-WARNING object."
  (%signal-user-warning
   (%make-warning datum arguments 'user-warning 'simple-user-warning
                  "~s is not a subtype of user-warning. ")))

(defun %user-warn-text (text)
  ;; C++ model::user_warn: the text is shown as it is, never read as a format control.
  (user-warn "~a" text))

(defun %warning-text (condition)
  (handler-case (princ-to-string condition)
    (serious-condition () (format nil "~a" (type-of condition)))))

(defun display-warning-no-muffle (warning)
  "Shows the warning's printed text in a message box."
  (if (fboundp '%show-warning-text)
      (%show-warning-text (%warning-text warning))
      (format *error-output* "~&Warning: ~a~%" (%warning-text warning)))
  nil)

(defun display-warning (warning)
  "Shows the warning's printed text in a message box, then muffles it."
  (display-warning-no-muffle warning)
  (let ((restart (find-restart 'muffle-warning warning)))
    (when restart (invoke-restart restart)))
  nil)

(defmacro collecting-warnings ((place &optional (class 'user-warning)) &body body)
  "Runs BODY; every warning of CLASS signalled in it is muffled and pushed onto the list in PLACE."
  (unless (and (symbolp class) (find-class class nil) (subtypep class 'warning))
    (error "~s is not a warning class. " class))
  (let ((warning (gensym "WARNING")))
    `(handler-bind ((,class (lambda (,warning)
                              (push ,warning ,place)
                              (muffle-warning ,warning))))
       ,@body)))

(defmacro with-user-warning (&body body)
  "Runs BODY with every user warning shown in a message box."
  `(handler-bind ((user-warning #'display-warning))
     ,@body))

(defun %boundary-warning-hook (condition depth)
  ;; Called by the boundary call at DEPTH after the handlers inside it declined: the C++ handlers
  ;; installed just outside that call come next in the chain.
  (when (and (typep condition 'user-warning) (fboundp '%host-warning-handler))
    (when (%host-warning-handler (%warning-text condition) (1- depth))
      (let ((restart (find-restart 'muffle-warning condition)))
        (when restart (invoke-restart restart))))))

(setf embedded::*boundary-warning-hook* '%boundary-warning-hook)
