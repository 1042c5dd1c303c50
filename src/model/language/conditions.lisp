;;; The conditions of the taught language, and the translation of the embedded system's own
;;; conditions into messages meant for students.
(in-package "MODEL")

(defvar *vx-call-stack* nil
  "The taught-language calls in progress on this thread, innermost first.")

(defvar *definition-location* nil
  "Property list (:SOURCE :INTERVAL :LECTURE) of the expression being evaluated.")

(defun %course-print-settings ()
  "Print variables and values of the current course, as two lists."
  (let ((course *current-course*))
    (values (course-print-variables course) (course-print-values course))))

(defmacro %with-report-settings (&body body)
  ;; Reports are written with the current course's print settings in effect.
  `(multiple-value-bind (vars vals) (%course-print-settings)
     (progv vars vals ,@body)))

(define-condition vx-condition (condition)
  ((pathname :initarg :pathname :initform (getf *definition-location* :source)
             :reader vx-condition-pathname)
   (original-condition :initarg :original :initform nil
                       :reader vx-condition-original-condition)))

(define-condition vx-serious-condition (vx-condition serious-condition)
  ((call-stack :initarg :call-stack :initform *vx-call-stack* :reader vx-call-stack)))

(defun %report-vx-simple-error (condition stream)
  (%with-report-settings
    (let ((innermost (first (vx-call-stack condition))))
      (if (vx-call-stack condition)
          (format stream "Error in ~:[function~;method~] ~a: " (consp innermost) innermost)
          (write-string "Error: " stream))
      (apply #'format stream (simple-condition-format-control condition)
             (simple-condition-format-arguments condition)))))

(define-condition vx-simple-error (vx-serious-condition simple-error) ()
  (:report %report-vx-simple-error))

(define-condition vx-internal-function-error (vx-simple-error) ()
  (:report %report-vx-simple-error))

(define-condition incomplete-expression (vx-simple-error) ()
  (:default-initargs :format-control "Incomplete expression. " :format-arguments nil)
  (:report %report-vx-simple-error))

(define-condition no-expression (vx-simple-error) ()
  (:default-initargs :format-control "No expression in this position. " :format-arguments nil)
  (:report %report-vx-simple-error))

(define-condition course-language-error (vx-simple-error) ()
  (:report %report-vx-simple-error))

;;; Stack length is measured in units of 1 KiB of C stack (see TRY-EXTEND-STACK).
(defconstant +stack-word-bytes+ 1024)
(defconstant +stack-extension-limit+ 125000
  "Beyond this stack length (in stack words) the stack is no longer extended.")

(defun %current-stack-words ()
  (floor (ext:get-limit 'ext:c-stack) +stack-word-bytes+))

(define-condition vx-stack-overflow (vx-serious-condition ext:stack-overflow)
  ;; The stack length of the thread that overflowed, taken when the condition is made there: the
  ;; report is printed later, on another thread with a stack of its own.
  ((words :initarg :words :initform (%current-stack-words) :reader vx-stack-overflow-words))
  (:report (lambda (condition stream)
             (%with-report-settings
               (format stream "Stack overflow (stack size: ~a words)." (vx-stack-overflow-words condition))))))

(defgeneric %vx-warning-own-report (condition stream)
  (:method ((condition condition) stream) (declare (ignore stream)) nil)
  (:method ((condition simple-condition) stream)
    (apply #'format stream (simple-condition-format-control condition)
           (simple-condition-format-arguments condition))))

(define-condition vx-warning (vx-condition utils::user-warning) ()
  (:report (lambda (condition stream)
             (%with-report-settings
               (write-string "Warning: " stream)
               (%vx-warning-own-report condition stream)))))

(define-condition vx-simple-warning (vx-warning simple-warning) ()
  (:report (lambda (condition stream)
             (%with-report-settings
               (write-string "Warning: " stream)
               (%vx-warning-own-report condition stream)))))

(defun vx-error (format-control &rest format-arguments)
  "Signals a VX-SIMPLE-ERROR: how every part of the taught language reports an error."
  (error 'vx-simple-error :format-control format-control :format-arguments format-arguments))

(defun vx-warn (datum &rest arguments)
  "Signals a taught-language warning made from DATUM, like USER-WARN for VX-WARNING: a format
control, the name of a VX-WARNING class with initialisation arguments, or a VX-WARNING object."
  (utils::%signal-warning
   (utils::%make-warning datum arguments 'vx-warning 'vx-simple-warning
                         "~s is not a subtype of vx-warning. ")))

;; The error log shows the taught-language calls in progress (the shell's log knows nothing of them).
(setf utils:*log-call-stack-function* (lambda () *vx-call-stack*))

;;; Stack

(defun try-extend-stack (&optional (bytes (ext:get-limit 'ext:c-stack)))
  "Raises the current thread's stack limit from BYTES (the size that overflowed) by the system's
step (half again) unless it already exceeds the extension limit. Returns true when it did."
  (when (<= (%current-stack-words) +stack-extension-limit+)
    ;; The size the overflow's CONTINUE restart sets itself, so the restart changes it no further
    ;; and the warning tells the size the computation goes on with.
    (ext:set-limit 'ext:c-stack (+ bytes (floor bytes 2)))
    (vx-warn "Stack extended to ~a words. " (%current-stack-words))
    t))

(defun %stack-overflow-handler (condition)
  ;; The overflow's CONTINUE restart resumes the computation where it overflowed (the embedding
  ;; layer keeps the interrupted call's arguments). Only the C stack is grown: the other stacks
  ;; are made large at boot so that it overflows first.
  (let ((restart (find-restart 'continue condition)))
    (when (and restart
               (eq (ext:stack-overflow-type condition) 'ext:c-stack)
               (try-extend-stack (or (ext:stack-overflow-size condition) (ext:get-limit 'ext:c-stack))))
      (invoke-restart restart))))

(defun %translation-handler (condition)
  (unless (typep condition 'vx-condition)
    (error (translate-condition condition))))

(defmacro translating-conditions (&body body)
  "Evaluates BODY with stack-overflow recovery and with every serious condition replaced by its
taught-language translation."
  ;; The stack handler comes first, so it sees an overflow before the translation does.
  `(handler-bind ((ext:stack-overflow #'%stack-overflow-handler)
                  (serious-condition #'%translation-handler))
     ,@body))

;;; Translation

(defun visible-symbol-p (symbol)
  "True when the current course's package has an accessible symbol of SYMBOL's name."
  (let ((package (course-package *current-course*)))
    (and (symbolp symbol) package
         (nth-value 1 (find-symbol (symbol-name symbol) package))
         t)))

(defun %log-condition (condition)
  ;; The error log belongs to the shell; without it the condition is written to standard error.
  (ignore-errors (utils:log-error-to-file condition)))

(defun %internal-error (condition)
  (%log-condition condition)
  (make-condition 'vx-internal-function-error
                  :format-control "An internal function failed. To get a better message next time or get rid of this error completely, send a bug report. "
                  :format-arguments nil
                  :original condition))

(defun %control (condition)
  (let ((control (and (typep condition 'simple-condition)
                      (simple-condition-format-control condition))))
    (if (stringp control) control "")))

(defun %arguments (condition)
  (and (typep condition 'simple-condition) (simple-condition-format-arguments condition)))

(defun %control-has (condition text)
  (search text (%control condition)))

(defun %vx-function-p (function)
  (let ((class (find-class 'vx-function nil)))
    (and class (typep function class))))

(defun %anonymous-function-p (function)
  (let ((class (find-class 'anonymous-function nil)))
    (and class (typep function class))))

(defun %called-function (designator)
  "The function a wrong-argument condition names (a function or a name), or NIL."
  (cond ((functionp designator) designator)
        ((and designator (or (symbolp designator) (consp designator))
              (ignore-errors (fboundp designator)))
         (fdefinition designator))
        (t nil)))

(defun %enclosing-vx-function (function)
  ;; For a closure, the taught-language function that encloses it: the closure's name names it.
  (cond ((null function) nil)
        ((or (%vx-function-p function) (%anonymous-function-p function)) function)
        (t (let ((name (ignore-errors (si:compiled-function-name function))))
             (when (and name (symbolp name) (fboundp name))
               (let ((named (fdefinition name)))
                 (when (or (%vx-function-p named) (%anonymous-function-p named))
                   named)))))))

(defun %shell-name (function)
  ;; A writer's name is shown as (SETF s), as everywhere else a student sees it.
  (let ((name (or (ignore-errors (shell-function-name function))
                  (ignore-errors (clos:generic-function-name function))
                  function)))
    (setf-symbol-to-function-name name)))

(defun %kind-text (function)
  (or (ignore-errors (le-kind-text function)) "function"))

(defun %function-lambda-list (function)
  (or (ignore-errors (ext:function-lambda-list function))
      (ignore-errors (clos:generic-function-lambda-list function))))

(defun %wrong-argument-count (condition function arguments)
  (let ((vx (%enclosing-vx-function function)))
    (cond ((and vx (%anonymous-function-p vx))
           (list "Anonymous function with lambda-list ~s called with wrong number of arguments. Arguments: ~:[()~;~:*~s~]. "
                 (%function-lambda-list vx) arguments))
          (vx
           (list "Function ~s called with wrong number of arguments. Arguments: ~:[()~;~:*~s~]. "
                 (%shell-name vx) arguments))
          (t
           (%log-condition condition)
           (list "A local function called with wrong arguments ~s which is not compatible with parameters ~s. If you do not see such a function, send Bug Report. "
                 arguments (and function (%function-lambda-list function)))))))

(defgeneric %translate (condition)
  (:documentation "A condition, a message text, or a list (message . arguments) for CONDITION."))

(defmethod %translate ((condition condition))
  (let ((compiler-error (and (find-package "C") (find-symbol "COMPILER-ERROR" "C"))))
    (cond ((and compiler-error (find-class compiler-error nil) (typep condition compiler-error))
           "Compiler error. Try evaluating the expression in the Listener. ")
          (t (%internal-error condition)))))

(defun %no-method-message (function arguments)
  "The student's message for a taught message none of whose methods accepts ARGUMENTS."
  (list "~a ~s has no method for the argument~p ~{~s~^, ~}. "
        (%kind-text function) (%shell-name function) (length arguments) arguments))

(defun %no-primary-method (condition)
  ;; (name (arguments next-methods)): the object system passes the arguments as a list or as its
  ;; stack frame, which is still alive while the condition is translated (inside its handler).
  (destructuring-bind (name (given &rest more)) (%arguments condition)
    (declare (ignore more))
    (let ((function (and (or (symbolp name) (consp name)) (fboundp name) (fdefinition name)))
          (arguments (typecase given
                       (list given)
                       (si::frame (apply #'list given)))))
      (if (typep function 'language::message)
          (%no-method-message function arguments)
          (%internal-error condition)))))

(defmethod %translate ((condition simple-error))
  (cond ((%control-has condition "No primary method given arguments")
         (%no-primary-method condition))
        ((%control-has condition "arguments supplied to a macro or a destructuring-bind form")
         (list "Wrong number of arguments in expression ~s. " (first (%arguments condition))))
        ((%control-has condition "Method-combination error")
         (let ((text (with-output-to-string (s)
                       (if (course-package *current-course*)
                           (let ((*package* (course-package *current-course*))
                                 (*readtable* (course-readtable *current-course*)))
                             (princ condition s))
                           (princ condition s)))))
           (list "~a" text)))
        (t (call-next-method))))

(defmethod %translate ((condition undefined-function))
  (let ((name (cell-error-name condition)))
    (if (visible-symbol-p name)
        (list "Undefined function ~s~:[~; called with arguments ~:[()~;~:*~s~]~]. " name nil nil)
        (call-next-method))))

(defmethod %translate ((condition unbound-variable))
  (list "Unbound variable ~s. " (cell-error-name condition)))

(defmethod %translate ((condition division-by-zero))
  (list "Division by zero with argument ~s. " (arithmetic-error-operands condition)))

(defmethod %translate ((condition arithmetic-error))
  "Arithmetic error. ")

(defmethod %translate ((condition type-error))
  (let ((arguments (%arguments condition)))
    (cond ((%control-has condition "index into the object")
           ;; (function dimension-ordinal array index range); the ordinal is 0 for a vector.
           (destructuring-bind (function ordinal array index range) arguments
             (declare (ignore function range))
             (let ((dimension (if (and (integerp ordinal) (plusp ordinal)) (1- ordinal) 0)))
               (if (and (integerp index) (>= index 0))
                   (list "The subscript ~s exceeds the limit for the dimension ~s of the array ~s. "
                         index dimension array)
                   (list "~s is an illegal subscript for dimension ~s of array ~s. "
                         index dimension array)))))
          ((eq (type-error-expected-type condition) 'function)
           (list "~s is not a function" (type-error-datum condition)))
          (t (list "~s is not a ~a. " (type-error-datum condition)
                   (%student-type-name (type-error-expected-type condition)))))))

(defun %student-type-name (type)
  ;; A few types of the embedded system that a student meets are said in words, never as the
  ;; system's own type expression.
  (if (and (consp type) (eq (first type) 'satisfies))
      (case (second type)
        (si::valid-function-name-p "function name")
        (t "value of the right kind"))
      type))

(defmethod %translate ((condition program-error))
  (let ((arguments (%arguments condition)))
    (cond ((%control-has condition "Wrong number of arguments passed to function")
           (%wrong-argument-count condition (%called-function (first arguments)) nil))
          ((%control-has condition "Too many arguments passed to function")
           (%wrong-argument-count condition (%called-function (first arguments)) (second arguments)))
          ((or (%control-has condition "odd number of keyword arguments")
               (%control-has condition "Unknown keyword argument"))
           (let ((vx (%enclosing-vx-function (%called-function (first arguments)))))
             (cond ((null vx) (%internal-error condition))
                   ((%control-has condition "odd number")
                    (list "Wrong arguments for ~a ~s. " (%kind-text vx) vx))
                   (t (list "Unknown keyword for ~a ~s. " (%kind-text vx) vx)))))
          (t "Wrong syntax for evaluation process. "))))

(defmethod %translate ((condition end-of-file))
  "Incomplete expression.")

(defmethod %translate ((condition reader-error))
  "Not a symbolic expression. ")

(defmethod %translate ((condition ext:stack-overflow))
  (make-condition 'vx-stack-overflow :size (ext:stack-overflow-size condition)
                                     :type (ext:stack-overflow-type condition)
                                     :original condition))

(defmethod %translate ((condition ext:storage-exhausted))
  ;; Not an internal failure: the student's computation needed more memory than the program has.
  "Out of memory: the evaluation needed more memory than the program may use. ")

(defun translate-condition (condition)
  "The taught-language condition that stands for CONDITION."
  (if (typep condition 'vx-condition)
      condition
      (let ((result (handler-case (%translate condition)
                      ;; A translation must never fail: fall back to the internal-error report.
                      (serious-condition () (%internal-error condition)))))
        (etypecase result
          (condition result)
          (string (make-condition 'vx-simple-error :format-control result :format-arguments nil
                                                   :original condition))
          (cons (make-condition 'vx-simple-error :format-control (first result)
                                                 :format-arguments (rest result)
                                                 :original condition))))))

;;; Summary of a loaded file's conditions

(defun format-src-conditions (conditions)
  "A block comment of the taught language with one line per condition: file name and message."
  (flet ((body ()
           (format nil "#|~%~:{File ~s ~a~%~}|#"
                   (mapcar (lambda (condition)
                             (let ((path (and (typep condition 'vx-condition)
                                              (vx-condition-pathname condition))))
                               (list (if (or (pathnamep path) (stringp path))
                                         (file-namestring path)
                                         path)
                                     (princ-to-string condition))))
                           conditions))))
    (let ((course *current-course*))
      (if (course-package course)
          (let ((*package* (course-package course))
                (*readtable* (course-readtable course)))
            (%with-report-settings (body)))
          (body)))))
