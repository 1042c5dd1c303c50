;;; Evaluation of the taught language: one expression (COURSE-EVAL) and all expressions of a text
;;; (COURSE-READ-AND-EVAL-ALL), the reading entry points of the listener and the editors, the
;;; printer protocol through which values, warnings and errors reach a window, the call stack of
;;; the last reported error, callbacks from outside, and the listener variables * ** ***.
;;;
;;; What this needs of the course (its package, languages, callbacks, sources) it asks through the
;;; operations of course-protocol.lisp, which the courses floor above specialises.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(last-failure-location course-eval course-read-and-eval-all current-course-read current-course-read-at-pos
            course-read call-course-eval-hooks with-printer call-with-printer
            vx-calling-back vx-callback *vx-error-call-stack* *course-eval-hooks*
            *course-eval-callbacks-p* context-eval-printer wrapped-context-eval-printer
            write-to-listener eval-context make-eval-context eval-context-id
            listener-var-value vx-listener-variable-p update-repl-variables
            define-listener-variable top-level-p
            ;; What course libraries use of the layers below.
            vx-error lecture-gate-open-p translating-conditions)
          "MODEL")
  (export '(language::* language::** language::*** language::error-call-stack) "LANGUAGE"))

(defvar *vx-call-stack* '())
(defvar *definition-location* '())

(defvar *vx-error-call-stack* '()
  "The call stack of the last serious condition printed as an error.")

(defvar *course-eval-hooks* (list 'trace-eval-hook)
  "Functions of (expression continuation) run around every evaluation, first one outermost.")

(defvar *course-eval-callbacks-p* t
  "When false, COURSE-EVAL does not call the course's before and after evaluation callbacks.")

(defvar *%printed-conditions* '()
  "The conditions already printed by an enclosing WITH-PRINTER of this evaluation: one condition
is printed once, however many printing wrappers it passes.")

;;; ------------------------------------------------------------------------------------------
;;; Evaluation contexts and printers

;;; The windows that evaluations run for are C++ objects. Each is known to Lisp as an
;;; EVAL-CONTEXT whose id the C++ side registered with its output function.
(defvar *context-write-function* nil
  "A function of (id kind texts) that hands one printer call to the window registered under ID;
the facade sets it (its %CONTEXT-WRITE). While it is NIL, what an EVAL-CONTEXT prints is dropped.")

(defclass eval-context (standard-object)
  ((id :initarg :id :reader eval-context-id)
   (name :initarg :name :initform "context" :reader eval-context-name))
  (:documentation "A window on whose behalf evaluations run; its output goes to the listener."))

(defmethod print-object ((context eval-context) stream)
  (print-unreadable-object (context stream :type t)
    (format stream "~a ~a" (eval-context-name context) (eval-context-id context))))

(defun make-eval-context (id &optional (name "context"))
  (make-instance 'eval-context :id id :name name))

(defgeneric context-eval-printer (context)
  (:documentation "The printer of the evaluation context, or NIL when nothing is printed.")
  (:method ((context null)) nil)
  (:method ((context eval-context)) 'write-to-listener)
  (:method (context) (error "eval-printer for context ~s not defined. " context)))

(defstruct (%printed (:constructor %printed (text)))
  "A value already turned into its listener text by the thread that evaluated it."
  (text "" :type string))

(defun %element-text (element readablyp)
  (cond
    ((%printed-p element) (%printed-text element))
    ((short-printed-text element readablyp))
    (t
      (flet ((text ()
               (bounded-print-text (lambda (stream)
                                     (if (and readablyp (not (typep element 'condition)))
                                         (prin1 element stream)
                                         (princ element stream))))))
        ;; Nesting too deep for the printer's stack shows its outer levels; a value or message
        ;; whose own printing fails still shows as its type.
        (handler-case (handler-case (text)
                        (storage-condition ()
                          (let ((*print-level* +printed-level-after-overflow+)) (text))))
          (serious-condition () (format nil "#<~a>" (type-of element))))))))

(defun %course-print-bindings ()
  (let ((course *current-course*))
    (values (course-print-variables course) (course-print-values course))))

(defun elements-texts (elements readablyp)
  "The texts of ELEMENTS as the listener shows them: in the current course's package and syntax
with its print settings, PRIN1 when READABLYP, else PRINC; conditions as their messages."
  (let* ((course *current-course*)
         (package (course-package course))
         (*package* (or package *package*))
         (*readtable* (if package (course-readtable course) *readtable*))
         (*print-pretty* nil)
         (*print-readably* nil))
    (multiple-value-bind (variables print-values) (%course-print-bindings)
      (progv variables print-values
        (mapcar (lambda (element) (%element-text element readablyp)) elements)))))

(defgeneric write-to-listener (context elements &key kind readablyp)
  (:documentation "Writes ELEMENTS to the listener of the context."))

(defmethod write-to-listener ((context eval-context) elements &key (kind :normal) (readablyp t))
  (let ((write *context-write-function*))
    (when write
      (funcall write (eval-context-id context) kind (elements-texts elements readablyp)))))

(defun %call-in-context-thread (function &rest arguments)
  ;; The thread that waits for the progress worker is the one that owns the windows.
  (apply #'progress:progress-call-in-client-process function arguments))

(defun wrapped-context-eval-printer (context)
  "A printer of (elements &key kind readablyp) for CONTEXT: NIL when the context prints nothing,
otherwise one that runs the context's printer in the thread that owns it and waits for it."
  (let ((printer (context-eval-printer context)))
    (when printer
      (lambda (elements &key (kind :print) (readablyp nil))
        ;; Printed here, where an endless or enormous value can be aborted, not in the window's thread.
        (let ((printed (mapcar #'%printed (elements-texts elements readablyp))))
          (%call-in-context-thread
           (lambda ()
             (funcall printer context printed :kind kind :readablyp readablyp)
             nil)))
        nil))))

;;; ------------------------------------------------------------------------------------------
;;; Printing of conditions and results

(defun %print-condition-once (printer condition kind)
  (unless (member condition *%printed-conditions* :test #'eq)
    (push condition *%printed-conditions*)
    (funcall printer (list condition) :readablyp nil :kind kind)))

(defun call-with-printer (printer function &key (print-results-p t) (print-conditions-p t)
                                                (print-errors 'vx-serious-condition)
                                                (exclude-errors nil))
  "Calls FUNCTION; taught-language warnings and errors that pass are printed with PRINTER (and go
on to outer handlers); the values are printed when PRINT-RESULTS-P and returned."
  (let* ((*%printed-conditions* *%printed-conditions*)
         (values
           (multiple-value-list
            (handler-bind
                ((vx-warning
                   (lambda (warning)
                     (when (and printer print-conditions-p)
                       (%print-condition-once printer warning :warning))))
                 (vx-serious-condition
                   (lambda (condition)
                     (when (and (typep condition print-errors)
                                (not (typep condition exclude-errors)))
                       (setf *vx-error-call-stack* (vx-call-stack condition))
                       (when (and printer print-conditions-p)
                         (%print-condition-once printer condition :error))))))
              (funcall function)))))
    (when (and printer print-results-p)
      (funcall printer values :readablyp t :kind :normal))
    (values-list values)))

(defmacro with-printer ((printer &key (print-results-p t) (print-conditions-p t)
                                      (print-errors ''vx-serious-condition)
                                      (exclude-errors nil))
                        &body body)
  "BODY with taught-language warnings and errors printed by PRINTER as they pass, and its values
printed when PRINT-RESULTS-P."
  `(call-with-printer ,printer (lambda () ,@body)
                      :print-results-p ,print-results-p :print-conditions-p ,print-conditions-p
                      :print-errors ,print-errors :exclude-errors ,exclude-errors))

;;; ------------------------------------------------------------------------------------------
;;; One expression

(defun call-with-course-callbacks (before after arguments body)
  "Calls BEFORE with ARGUMENTS when there is one, then BODY, then AFTER with ARGUMENTS when there
is one, also when BODY is left by a non-local exit; returns BODY's values."
  (when before
    (apply before arguments))
  (unwind-protect (funcall body)
    (when after
      (apply after arguments))))

(defun call-course-eval-hooks (expression functions)
  "Calls the first of FUNCTIONS with EXPRESSION and a continuation that calls the rest."
  (if (null functions)
      (values)
      (funcall (first functions) expression
               (lambda () (call-course-eval-hooks expression (rest functions))))))

(defun %standard-lisp-language-p (language)
  (language-standard-lisp-p language))

(defun %log-unexpected (condition)
  ;; Taught-language errors are the student's business and are printed, not logged.
  (unless (typep condition 'vx-condition)
    (utils:log-error-to-file condition)))

(defun %muffle-system-warning (warning)
  ;; Redefinition notes and the like of the embedded system mean nothing to a student.
  (unless (typep warning 'utils::user-warning)
    (let ((restart (find-restart 'muffle-warning warning)))
      (when restart (invoke-restart restart)))))

(defvar *last-failure-location* nil
  "Where the last evaluation of the windows failed: (source start end), END NIL for an expression
that could not be read; NIL when it did not fail.")

(defun last-failure-location ()
  "*LAST-FAILURE-LOCATION* with the source as a namestring (NIL for the listener or no source)."
  (when *last-failure-location*
    (destructuring-bind (source start end) *last-failure-location*
      (list (cond ((pathnamep source) (namestring source)) ((stringp source) source)) start end))))

(defvar *pending-failure-location* nil
  "Where the last serious condition of the evaluation in progress was signalled, on whichever
thread it runs; a global value, as only one evaluation runs at a time.")

(defun %location-at-signal ()
  (let ((interval (getf *definition-location* :interval)))
    (when (and (consp interval) (integerp (car interval)))
      (list (getf *definition-location* :source) (car interval)
            (and (integerp (cdr interval)) (cdr interval))))))

(defun call-noting-failure-location (function)
  "Calls FUNCTION; a serious condition signalled in it notes *DEFINITION-LOCATION*'s interval."
  (handler-bind ((serious-condition (lambda (condition)
                                      (declare (ignore condition))
                                      (let ((here (%location-at-signal)))
                                        (when here (setf *pending-failure-location* here))))))
    (funcall function)))

(defun %run-expression (expression language compilep printer)
  (let ((location *definition-location*))
    (multiple-value-list
     (progress:call-with-progress
      (list :message (format nil "Evaluating Expression~c" (code-char 8230))
            :killablep t
            :handler-hook '%log-unexpected
            :printer printer)
      (lambda ()
        (let ((*definition-location* location))
          (call-noting-failure-location
           (lambda ()
             (handler-bind ((warning #'%muffle-system-warning))
               (translating-conditions
                 (language-eval language expression :compilep compilep)))))))))))

(defun %evaluate-proper (expression course language printer compilep print-conditions-p
                         print-results-p listenerp)
  (let ((standardp (%standard-lisp-language-p language)))
    (with-printer (printer :print-results-p nil :print-conditions-p print-conditions-p)
      (when (and standardp (consp expression) (not (symbolp (first expression))))
        (vx-error "First element of ~s is not a symbol. " expression))
      (let ((values (%run-expression expression language compilep printer)))
        (when (and printer print-results-p)
          (funcall printer values :readablyp t :kind :normal))
        (when (and standardp listenerp)
          (update-repl-variables course language values))
        (values-list values)))))

(defun course-eval (expression course language context
                    &key (printer nil printer-p) compilep (print-conditions-p t)
                         (print-results-p t) listenerp)
  "Evaluates EXPRESSION in COURSE and LANGUAGE (a language, a name or NIL) on behalf of CONTEXT:
callbacks, hooks, the evaluation on the progress worker, printing; returns its values."
  (let* ((language (course-find-language course language))
         (printer (if printer-p printer (wrapped-context-eval-printer context))))
    (flet ((evaluate ()
             (let ((results '()))
               (call-course-eval-hooks
                expression
                (append *course-eval-hooks*
                        (list (lambda (expression continuation)
                                (declare (ignore continuation))
                                (setf results
                                      (multiple-value-list
                                       (%evaluate-proper expression course language printer compilep
                                                         print-conditions-p print-results-p
                                                         listenerp)))
                                (values-list results)))))
               (values-list results))))
      (if *course-eval-callbacks-p*
          (call-with-course-callbacks (course-before-eval-callback course)
                                      (course-after-eval-callback course)
                                      (list context)
                                      #'evaluate)
          (evaluate)))))

;;; ------------------------------------------------------------------------------------------
;;; Reading

(defmacro %with-language-syntax ((course language-name) &body body)
  `(let* ((course ,course)
          (*package* (or (course-package course)
                         (vx-error "The course ~a has no package. " (course-name course))))
          (*readtable* (language-readtable (course-find-language course ,language-name)))
          (*read-eval* nil))
     ,@body))

(defun current-course-read (text language-name context &rest options)
  "The listener's read of TEXT in the current course and the named language."
  (with-printer ((wrapped-context-eval-printer context) :print-results-p nil
                 :exclude-errors 'no-expression)
    (%with-language-syntax (*current-course* language-name)
      (translating-conditions
        (apply #'vx-read-from-string text options)))))

(defun current-course-read-at-pos (text position language-name context)
  "A code editor's read of the expression at or left of POSITION: the expression and its interval."
  (with-printer ((wrapped-context-eval-printer context) :print-results-p nil)
    (%with-language-syntax (*current-course* language-name)
      (translating-conditions
        (expr-at-pos text position)))))

(defun course-read (text course &rest options)
  "Reads one expression of TEXT in COURSE's package and readtable, without printing."
  (%with-language-syntax (course nil)
    (translating-conditions
      ;; An unfinished or overlong text is the student's mistake, said in the reader's words;
      ;; the caller's own OPTIONS come first and win.
      (apply #'vx-read-from-string text
             (append options
                     (list :eof-error-type 'vx-simple-error
                           :eof-error-args (list :format-control "Incomplete expression."
                                                 :format-arguments nil)
                           :junk-error-type 'vx-simple-error))))))

;;; ------------------------------------------------------------------------------------------
;;; All expressions of a text

(defun %entry-bounds (entry)
  ;; A readable entry is (start . end); an unreadable one is a list whose first element is its start.
  (if (consp (cdr entry))
      (values (first entry) nil)
      (values (car entry) (cdr entry))))

(defun course-read-and-eval-all (text course language-name context
                                 &key (printer nil printer-p) compilep source lecture
                                      (print-conditions-p t) (print-results-p t)
                                      (print-warnings-message-p t))
  "Evaluates every top-level expression of TEXT in order; a serious condition ends the text."
  (let ((printer (if printer-p printer (wrapped-context-eval-printer context))))
    ;; One progress run for the whole text: its expressions run on that run's worker, one after
    ;; the other, instead of each on a new thread, and the dialog's Abort ends the text.
    (progress:call-with-progress
     (list :message (format nil "Evaluating~@[ ~a~]~c" (and source (file-namestring source)) (code-char 8230))
           :killablep t
           :handler-hook '%log-unexpected
           :printer printer
           ;; What the caller decided for this text holds on the worker too.
           :initial-bindings (list (cons '*course-eval-callbacks-p* *course-eval-callbacks-p*)
                                   (cons '*current-course* *current-course*)))
     #'%read-and-eval-all text course language-name context printer compilep source lecture
     print-conditions-p print-results-p print-warnings-message-p)))

(defun %read-and-eval-all (text course language-name context printer compilep source lecture
                           print-conditions-p print-results-p print-warnings-message-p)
  (let ((*definition-location* (list :source source :lecture lecture))
        (warned nil))
    (handler-bind ((vx-warning (lambda (warning) (declare (ignore warning)) (setf warned t))))
      (with-printer (printer :print-results-p nil :print-conditions-p print-conditions-p)
        (let ((entries (%with-language-syntax (course language-name)
                         (translating-conditions (top-level-expression-intervals text)))))
          (dolist (entry entries)
            ;; An Abort of the text stops it here, between two expressions, rather than by an
            ;; interrupt in the middle of one.
            (progress:check-termination)
            (multiple-value-bind (start end) (%entry-bounds entry)
              ;; Reading is inside the entry's location too, so an unreadable one is known by its start.
              (multiple-value-bind (expression after)
                  (let ((*definition-location* (list :source source :interval (cons start end) :lecture lecture)))
                    (call-noting-failure-location
                     (lambda ()
                       (%with-language-syntax (course language-name)
                         (translating-conditions
                           (read-from-string text t nil :start start :preserve-whitespace t))))))
                (let ((*definition-location* (list :source source
                                                   :interval (cons start (or end after))
                                                   :lecture lecture)))
                  (course-eval expression course language-name context
                               :compilep compilep :printer printer :print-conditions-p nil
                               :print-results-p print-results-p))))))))
    (when (and warned print-warnings-message-p printer)
      (funcall printer (list "" ";; There were warnings. ") :kind :warning :readablyp nil))
    t))

;;; ------------------------------------------------------------------------------------------
;;; Callbacks from outside

(defun %condition-text-in-course (condition)
  (let ((course *current-course*))
    (if (course-package course)
        (let ((*package* (course-package course))
              (*readtable* (course-readtable course)))
          (princ-to-string condition))
        (princ-to-string condition))))

(defun call-vx-calling-back (function error-message)
  (block calling-back
    (handler-bind ((vx-serious-condition
                     (lambda (condition)
                       (setf *vx-error-call-stack* (vx-call-stack condition))
                       (progress:progress-print
                        (list (format nil "~a~a" error-message (%condition-text-in-course condition)))
                        :kind :error)
                       (let ((restart (find-restart 'abort)))
                         (if restart
                             (invoke-restart restart)
                             (return-from calling-back nil))))))
      (translating-conditions (funcall function)))))

(defmacro vx-calling-back ((&key (error-message "")) &body body)
  "BODY, called from outside (a window or timer of a course library): an escaping taught-language
error is printed with ERROR-MESSAGE in front and the current operation is aborted."
  `(call-vx-calling-back (lambda () ,@body) ,error-message))

(defun vx-callback (function &key (error-message ""))
  "A function that calls FUNCTION with its arguments inside VX-CALLING-BACK."
  (lambda (&rest arguments)
    (call-vx-calling-back (lambda () (apply function arguments)) error-message)))

;;; ------------------------------------------------------------------------------------------
;;; Listener variables

(define-symbol-macro top-level-p t)

(defun listener-var-value (symbol top-level)
  (if top-level
      (get symbol 'vx-listener-var-value)
      (vx-error "The variable ~s is unbound. " symbol)))

(defun (setf listener-var-value) (value symbol top-level)
  (if top-level
      (setf (get symbol 'vx-listener-var-value) value)
      (vx-error "BIND on ~s can be used in top-level only. " symbol)))

(defmacro define-listener-variable (symbol documentation)
  "Makes SYMBOL a listener variable with DOCUMENTATION; an existing value is kept."
  `(progn
     (define-symbol-macro ,symbol (listener-var-value ',symbol top-level-p))
     (unless (nth-value 2 (get-properties (symbol-plist ',symbol) '(vx-listener-var-value)))
       (setf (get ',symbol 'vx-listener-var-value) nil))
     (setf (get ',symbol 'listener-var-documentation) ,documentation)
     (setf (get ',symbol 'vx-variable-definition-location) *definition-location*)
     ',symbol))

(define-listener-variable language::* "Contains the value of the last evaluated expression.")
(define-listener-variable language::** "Contains the value of the second last evaluated expression.")
(define-listener-variable language::*** "Contains the value of the third last evaluated expression.")

(defun vx-listener-variable-p (symbol)
  (let ((package (and (symbolp symbol) (symbol-package symbol)))
        (language (find-package "LANGUAGE")))
    (and package
         (or (eq package language) (member language (package-use-list package)))
         (nth-value 1 (macroexpand-1 symbol))
         (nth-value 2 (get-properties (symbol-plist symbol) '(vx-listener-var-value)))
         t)))

(defun update-repl-variables (course language values)
  (declare (ignore course language))
  (setf (get 'language::*** 'vx-listener-var-value) (get 'language::** 'vx-listener-var-value)
        (get 'language::** 'vx-listener-var-value) (get 'language::* 'vx-listener-var-value)
        (get 'language::* 'vx-listener-var-value) (first values))
  values)

;;; ------------------------------------------------------------------------------------------
;;; The call stack of the last error

(defvxfun language::error-call-stack ()
  "Returns the call stack of the last error, if available."
  *vx-error-call-stack*)
