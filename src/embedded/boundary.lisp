;;; The Lisp side of the C++/Lisp boundary: every call from C++ runs inside %BOUNDARY-CALL, which
;;; returns a list describing how the call ended, so no unwind ever crosses a C++ frame.
(in-package "EMBEDDED")

(define-condition host-error (error)
  ((text :initarg :text :reader host-error-text))
  (:report (lambda (condition stream) (write-string (host-error-text condition) stream))))

(defvar *boundary-depth* 0
  "How many boundary calls are active on this thread.")

(defvar *boundary-warning-hook* nil
  "When set, a function called with each warning signalled inside a boundary call and the depth of
that call, after the handlers of the called code declined it. The shell uses it to hand warnings to
C++ handlers installed between this boundary call and the next outer Lisp frame.")

(defun %condition-text (condition)
  ;; A report function may itself fail; the boundary must still answer.
  (handler-case (princ-to-string condition)
    (serious-condition () (format nil "#<~a>" (type-of condition)))))

(defun %class-name-text (condition)
  (let ((name (class-name (class-of condition))))
    (format nil "~a:~a" (package-name (symbol-package name)) (symbol-name name))))

(defun %boundary-call (function arguments)
  "Applies FUNCTION to ARGUMENTS. Returns (:OK . values), (:ERROR condition text class) or (:ABORT)."
  (let* ((*boundary-depth* (1+ *boundary-depth*))
         (depth *boundary-depth*))
    (block call
      (restart-case
          (handler-bind ((warning
                           (lambda (condition)
                             (let ((hook *boundary-warning-hook*))
                               (when hook (funcall hook condition depth)))))
                         (serious-condition
                           (lambda (condition)
                             (return-from call
                               (list :error condition (%condition-text condition)
                                     (%class-name-text condition))))))
            (cons :ok (multiple-value-list (apply function arguments))))
        (abort ()
          :report "Return to the program."
          (list :abort))))))

(defun %signal-host-error (text)
  (error 'host-error :text text))

(defun %signal-host-condition (package class-name initargs text)
  ;; A C++ exception that names a Lisp condition class crosses as that condition.
  (let* ((symbol (and (find-package package) (find-symbol class-name package)))
         (class (and symbol (find-class symbol nil))))
    (if class
        (error (apply #'make-condition symbol initargs))
        (error 'host-error :text text))))

(defun %eval-text (text package-name)
  (let ((*package* (or (find-package package-name)
                       (error "No package named ~a." package-name)))
        (*read-eval* nil))
    (eval (read-from-string text))))

(defvar *debugger-log-function* nil
  "A function of a condition that logs an unhandled condition, or NIL; the shell's error log sets it.")

(defun %debugger-hook (condition previous-hook)
  ;; The interactive debugger would wait for standard input; never enter it.
  (declare (ignore previous-hook))
  (format *error-output* "~&Unhandled Lisp condition: ~a~%" (%condition-text condition))
  ;; Logged once the error log is loaded; a log that cannot be written is only reported.
  (let ((log *debugger-log-function*))
    (when log
      (ignore-errors (funcall log condition))))
  (let ((restart (find-restart 'abort)))
    (if restart
        (invoke-restart restart)
        (ext:quit 70))))

(setf *debugger-hook* #'%debugger-hook)
(setf ext:*invoke-debugger-hook* #'%debugger-hook)
;; Run-time COMPILE must not start gcc: use the bytecode compiler.
(ext:install-bytecodes-compiler)

(defun %try-worker-thread (name function)
  (let ((worker (handler-case
                    (progn
                      (%reserve-worker-stacks t)
                      (unwind-protect (mp:process-run-function name function)
                        (%reserve-worker-stacks nil)))
                  (error () nil))))
    (and (typep worker 'mp:process) worker)))

(defun make-worker-thread (name function)
  "Starts a Lisp thread running FUNCTION with the large stack an evaluation may extend into (other
threads keep the system's default); NIL when the operating system refused the thread."
  ;; Right after an evaluation ran out of memory, the previous worker's stack and the garbage may
  ;; still hold the address space for a moment: collect and wait a little before giving up.
  (loop for attempt from 0 below 6
        do (when (plusp attempt)
             (ext:gc t)
             (sleep (* 0.05 attempt)))
           (let ((worker (%try-worker-thread name function)))
             (when worker (return worker)))))
