;;; Tracing: every traceable method carries a plain and a traced body, made when it is defined;
;;; tracing switches which one runs. Trace lines show entry with the arguments and exit with the
;;; values, indented by the depth of traced calls.
(in-package "MODEL")

(defvar *trace-counter* 0
  "The depth of traced calls in progress. One global counter, assigned and never rebound.")

(defvar *trace-line-printer* nil
  "A function of one text that shows a trace line, or nil for the progress facility's printing.")

(defun print-trace-line (text)
  "Shows one trace line: through *TRACE-LINE-PRINTER* when set, else through the progress
facility's printing (which hands it to the listener), else on the standard output."
  (let ((progress-print (find-symbol "PROGRESS-PRINT" "PROGRESS")))
    (cond (*trace-line-printer* (funcall *trace-line-printer* text))
          ((and progress-print (fboundp progress-print)) (funcall progress-print (list text)))
          (t (write-line text *standard-output*)))))

(eval-when (:compile-toplevel :load-toplevel :execute)
(defun trace-lambda-body (method-variable lambda-list body)
  "The traced variant of BODY, for a method held in METHOD-VARIABLE. The cleanup runs however the
body is left, so the depth comes back after an error; the epilogue only after a normal return."
  (let ((names (lambda-list-to-param-list lambda-list))
        (values (gensym "VALUES"))
        (prologue (gensym "PROLOGUE"))
        (function (gensym "FUNCTION")))
    `((let ((,prologue (trace-prologue ,method-variable)))
        (when ,prologue
          (funcall ,prologue ,method-variable ',names (list ,@names))))
      (unwind-protect
           (let ((,values (multiple-value-list (progn ,@body))))
             (let ((,function (trace-epilogue ,method-variable)))
               (when ,function (funcall ,function ,method-variable ,values)))
             (values-list ,values))
        (let ((,function (trace-cleanup ,method-variable)))
          (when ,function (funcall ,function)))))))
) ; eval-when

(defun method-trace-caption (method)
  ;; A writer shows as (SETF s), as everywhere else the student sees it.
  (format nil "function ~a"
          (%name-text (shell-function-name (clos:method-generic-function method)))))

(defun %depth-indent ()
  (make-string (max 0 (1- *trace-counter*)) :initial-element #\Space))

(defun standard-trace-prologue (method names values)
  (incf *trace-counter*)
  (print-trace-line
   (%with-course-syntax
     (format nil "~a -> ~a: ~:{~a: ~s~:^, ~}" (%depth-indent) (method-trace-caption method)
             (mapcar #'list names values)))))

(defun standard-trace-epilogue (method values)
  (print-trace-line
   (%with-course-syntax
     (format nil "~a <- ~a: ~{~s~^, ~}" (%depth-indent) (method-trace-caption method) values))))

(defun standard-trace-cleanup ()
  (decf *trace-counter*))

(defgeneric vx-trace (object &rest arguments)
  (:documentation "Switches tracing on with the given functions when a prologue argument is
given (even nil), off otherwise."))

(defmethod vx-trace ((method traceable-vx-method) &rest arguments)
  ;; Arguments: optional prologue, epilogue, cleanup.
  (destructuring-bind (&optional (prologue nil on) epilogue cleanup) arguments
    (%switch-method-function method on)
    (setf (trace-prologue method) (and on prologue)
          (trace-epilogue method) (and on epilogue)
          (trace-cleanup method) (and on cleanup)
          (tracedp method) (and on t))
    method))

;; A message of slot readers may read its slots without running the methods: it takes the
;; object system's way again while one of them is traced.
(defmethod vx-trace :after ((method language::method) &rest arguments)
  (declare (ignore arguments))
  (let ((message (clos:method-generic-function method)))
    (when (and (typep message 'language::message)
               (some (lambda (m) (and (typep m 'language::method) (method-reader-slot-name m)))
                     (clos:generic-function-methods message)))
      (recompute-message-entry message))))

(defmethod vx-trace ((function language::function) &rest arguments)
  (apply #'vx-trace (core-function-name function) arguments))

(defmethod vx-trace ((symbol symbol) &rest arguments)
  (apply #'vx-trace (fdefinition symbol) arguments))

(defmethod vx-trace ((function vx-core-function) &rest arguments)
  (dolist (method (clos:generic-function-methods function))
    (apply #'vx-trace method arguments)))

(defmethod vx-trace ((function language::message) &rest arguments)
  (dolist (method (clos:generic-function-methods function))
    (when (typep method 'language::method)
      (apply #'vx-trace method arguments))))

(defun trace-fun (object)
  "Traces a function or method with the standard trace lines; returns the traced function's name."
  (vx-trace object #'standard-trace-prologue #'standard-trace-epilogue #'standard-trace-cleanup)
  (typecase object
    (language::function (clos:generic-function-name object))
    (language::method (clos:generic-function-name (clos:method-generic-function object)))
    (t nil)))

(defun untrace-fun (object)
  (vx-trace object)
  nil)

(defun traceablep (object)
  "The traceable methods reachable from OBJECT."
  (typecase object
    (traceable-vx-method (list object))
    (language::function
     (let ((core (core-function-name object)))
       (and core (fboundp core) (traceablep (fdefinition core)))))
    (generic-function
     (loop for method in (clos:generic-function-methods object)
           when (typep method 'traceable-vx-method) collect method))
    (list (loop for item in object append (traceablep item)))
    (t '())))

(defun trace-eval-hook (expression continuation)
  "Evaluation hook: every evaluation starts at depth 0."
  (declare (ignore expression))
  (setf *trace-counter* 0)
  (funcall continuation))
