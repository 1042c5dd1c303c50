;;; Native code for the student's definitions, made in the background. A definition runs at once
;;; in bytecode; a compiler thread then compiles the same body with the embedded system's native
;;; compiler and puts it into the definition's body cell (the one tracing switches). Each
;;; definition has its own method and cell, and a body goes in only while its definition is the
;;; one in force and its cell still holds the bytecode it was made from, so a redefinition,
;;; undefinition, trace or course reload meanwhile always leaves the newest definition running.
;;; Without a C compiler on PATH everything stays in bytecode, with one line in the error log.
(in-package "MODEL")

(defvar *native-bodies-p* t
  "False: definitions stay in bytecode (no C compiler, or switched off).")

(defvar *native-compile* nil
  "The embedded system's native COMPILE, once its compiler is loaded; the program's own COMPILE
stays the bytecode compiler.")

(defvar *native-queue-lock* (mp:make-lock :name "Native compile queue"))
(defvar *native-queue-ready* (mp:make-condition-variable))
(defvar *native-queue* '() "Jobs waiting, newest first: the newest definitions are compiled first.")
(defvar *native-compiler-thread* nil)
(defvar *compiling-natively* nil
  "True on the compiler thread while it compiles: only then do the operators' fast paths apply.")
(defvar *native-functions* (make-hash-table :test 'eq :weakness :key)
  "The bodies that were compiled natively (bytecode counts as compiled too in the embedded system).")

(defvar *native-compile-hook* nil
  "Called with (name milliseconds outcome) after each compile: :native, :failed or :stale.")

(defstruct (native-job (:constructor %native-job (method name core-name bytecode form)))
  method name core-name bytecode form)

(defun %c-compiler-on-path-p ()
  (let ((path (ext:getenv "PATH"))
        (compiler (if (boundp 'c::*cc*) (symbol-value 'c::*cc*) "gcc")))
    (and path
         (loop for start = 0 then (1+ end)
               for end = (position #\: path :start start)
               for directory = (subseq path start end)
               thereis (and (plusp (length directory))
                            (probe-file (concatenate 'string directory "/"
                                                     (subseq compiler 0 (position #\Space compiler)))))
               while end))))

(defun %log-line (text)
  (ignore-errors (utils::%log-write-entry text "")))

(defun %native-compiler ()
  "The native COMPILE, loading the compiler the first time; NIL, with one line in the error log
and native bodies off from then on, when there is no C compiler on PATH or no compiler to load."
  (flet ((off (text)
           (setf *native-bodies-p* nil)
           (%log-line text)
           nil))
    (cond ((not *native-bodies-p*) nil)
          ((not (%c-compiler-on-path-p))
           (off "No C compiler on PATH: the student's definitions run in bytecode only."))
          (*native-compile*)
          (t
           (handler-case
               (let ((*standard-output* (make-broadcast-stream))
                     (*error-output* (make-broadcast-stream)))
                 (require :cmp)
                 (prog1 (setf *native-compile* (fdefinition 'compile))
                   (ext:install-bytecodes-compiler)))
             (serious-condition (condition)
               (ext:install-bytecodes-compiler)
               (off (format nil "The native compiler could not be loaded (~a): the student's definitions run in bytecode only."
                            (utils::%safe-princ condition)))))))))

(defun %job-current-p (job)
  ;; The definition is the one in force, and its cell still holds the bytecode it was made from.
  (let* ((name (native-job-name job))
         (shell (and (fboundp name) (fdefinition name)))
         (method (native-job-method job)))
    (and (typep shell 'language::function)
         (eq (core-function-name shell) (native-job-core-name job))
         (eq (non-trace-function method) (native-job-bytecode job)))))

(defun %compile-body (job)
  "The native function of the job's body, or NIL when it does not compile."
  (let ((compile (%native-compiler)))
    (when compile
      (handler-case
          (let ((*standard-output* (make-broadcast-stream))
                (*error-output* (make-broadcast-stream))
                (*compiling-natively* t)
                (*compile-verbose* nil)
                (*compile-print* nil))
            (handler-bind ((warning #'muffle-warning))
              (multiple-value-bind (maker warnings-p failure-p)
                  (funcall compile nil `(lambda () ,(native-job-form job)))
                (declare (ignore warnings-p))
                (and maker (not failure-p) (functionp maker) (funcall maker)))))
        (serious-condition () nil)))))

(defun %install-native-body (job native)
  "Puts NATIVE in the job's method in place of its bytecode, when that is still in force."
  (mp:with-lock (*body-switch-lock*)
    (when (%job-current-p job)
      (let* ((method (native-job-method job))
             (cell (method-body-cell method)))
        (setf (slot-value method 'non-trace-fun) native
              (gethash native *native-functions*) t)
        (when (eq (car cell) (native-job-bytecode job))
          (setf (car cell) native))
        t))))

(defvar *compiler-works-p* nil "True once the native compiler has compiled something.")

(defun %check-compiler-works ()
  ;; A body that does not compile is the student's; when not even an empty function compiles, the
  ;; compiler cannot work here (no headers of the embedded system, say): native bodies go off.
  (unless (or *compiler-works-p* (not *native-bodies-p*))
    (unless (%compile-body (%native-job nil nil nil nil '(function (lambda () nil))))
      (setf *native-bodies-p* nil)
      (%log-line "The C compiler does not compile for the embedded system: the student's definitions run in bytecode only."))))

(defun %run-native-job (job)
  (let* ((start (get-internal-real-time))
         ;; Judged once compiled: the job is queued while its definition is being installed.
         (native (%compile-body job))
         (outcome (cond ((null native) (%check-compiler-works) :failed)
                        ((progn (setf *compiler-works-p* t) (%install-native-body job native)) :native)
                        (t :stale))))
    (when *native-compile-hook*
      (ignore-errors
       (funcall *native-compile-hook* (native-job-name job)
                (round (* 1000 (- (get-internal-real-time) start)) internal-time-units-per-second)
                outcome)))))

(defun %next-native-job ()
  (mp:with-lock (*native-queue-lock*)
    (loop until *native-queue*
          do (mp:condition-variable-wait *native-queue-ready* *native-queue-lock*))
    (pop *native-queue*)))

(defun %native-compiler-loop ()
  (loop (let ((job (%next-native-job)))
          (ignore-errors (%run-native-job job)))))

(defun request-native-body (method name core-name form)
  "Queues the native compile of FORM, the expression of METHOD's plain body (a function), for the
definition NAME whose core is CORE-NAME. Does nothing once native bodies are off."
  ;; The compiler is loaded here, the first time, in the evaluation that asks for it: loading it
  ;; changes the embedded system's compiler while it runs, which must not overlap an evaluation.
  (when (and *native-bodies-p* (method-body-cell method) (%native-compiler))
    (let ((job (%native-job method name core-name (non-trace-function method) form)))
      (mp:with-lock (*native-queue-lock*)
        ;; A newer definition of the same name makes the older jobs for it useless.
        (setf *native-queue* (cons job (remove name *native-queue* :key #'native-job-name)))
        (unless *native-compiler-thread*
          (setf *native-compiler-thread*
                (mp:process-run-function "Native Compiler" #'%native-compiler-loop)))
        (mp:condition-variable-signal *native-queue-ready*))))
  nil)

(defun native-body-p (function-name)
  "True when the taught function FUNCTION-NAME runs a natively compiled plain body."
  (let* ((shell (and (fboundp function-name) (fdefinition function-name)))
         (core-name (and (typep shell 'language::function) (core-function-name shell)))
         (core (and core-name (fboundp core-name) (fdefinition core-name)))
         (method (and core (first (clos:generic-function-methods core)))))
    (and method (typep method 'traceable-vx-method)
         (values (gethash (non-trace-function method) *native-functions*)))))

;;; Fast paths of the taught operators in native code: a call with arguments of the common types
;;; runs the host's operation inline; anything else, and every call while the operator is traced
;;; or no longer the definition the fast path was declared for, goes through the operator as
;;; written, which checks and reports in the student's terms. One table entry an operator.

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(define-fast-paths) "MODEL"))

(defvar *fast-path-cells* (make-hash-table :test 'eq)
  "Operator name -> (active . declared): DECLARED the function the fast path was declared for,
ACTIVE the same while the fast path is on, NIL while the operator is traced.")

(defun fast-path-cell (name)
  (or (gethash name *fast-path-cells*)
      (setf (gethash name *fast-path-cells*) (cons nil nil))))

(defun %fast-path-expansion (name tests operation form)
  (let ((arguments (cdr form)))
    (if (or (not *compiling-natively*) (/= (length arguments) (length tests)))
        form
        (let ((variables (loop repeat (length tests) collect (gensym "ARGUMENT"))))
          `(let ,(mapcar #'list variables arguments)
             (if (and (eq (symbol-function ',name) (car (load-time-value (fast-path-cell ',name))))
                      ,@(loop for test in tests for variable in variables
                              unless (eq test t) collect `(,test ,variable)))
                 (,operation ,@variables)
                 (funcall (symbol-function ',name) ,@variables)))))))

(defun %install-fast-path (name tests operation)
  (let ((cell (fast-path-cell name))
        (function (and (fboundp name) (fdefinition name))))
    (setf (car cell) function (cdr cell) function))
  (setf (compiler-macro-function name)
        (lambda (form environment)
          (declare (ignore environment))
          (%fast-path-expansion name tests operation form))))

(defmacro define-fast-paths (&body entries)
  "Each entry (NAME (TEST...) OPERATION): a call of the taught operator NAME with one argument per
TEST, each passing its TEST (T: any), runs (OPERATION argument...) in natively compiled code."
  `(progn ,@(loop for (name tests operation) in entries
                  collect `(%install-fast-path ',name ',tests ',operation))
          nil))

;; Tracing an operator turns its fast path off, so that every call shows; untracing turns it on.
(defmethod vx-trace :after ((function language::function) &rest arguments)
  (let ((cell (gethash (clos:generic-function-name function) *fast-path-cells*)))
    (when cell
      (setf (car cell) (if arguments nil (cdr cell))))))
