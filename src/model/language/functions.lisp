;;; The function and method classes of the taught language: every taught function is a generic
;;; function (a funcallable instance) of class VX-FUNCTION or a subclass, with methods of class
;;; VX-METHOD or a subclass. Argument counts and keywords are checked on entry, in the
;;; discriminating function, so that the messages name the taught function.
(in-package "MODEL")

(defgeneric vx-documentation (object))
(defgeneric shell-function-name (function))
(defgeneric definition-location (object))
(defgeneric (setf definition-location) (value object))

(defclass vx-function (standard-generic-function)
  ((parent :initform (first *vx-call-stack*) :reader vx-function-parent)
   (vx-documentation :initarg :vx-documentation :initform nil :reader vx-documentation)
   (before-body-param-count :initarg :before-body-param-count :initform nil
                            :reader before-body-param-count))
  (:metaclass clos:funcallable-standard-class)
  (:default-initargs :method-class (find-class 'vx-method)))

(defclass vx-core-function (vx-function)
  ((shell-function-name :initform nil :accessor shell-function-name))
  (:metaclass clos:funcallable-standard-class)
  (:default-initargs :method-class (find-class 'traceable-vx-method)))

(defclass language::function (vx-function)
  ((core-function-name :initform nil :accessor core-function-name)
   (definition-location :initform *definition-location* :accessor definition-location))
  (:metaclass clos:funcallable-standard-class))

(defclass language::message (vx-function)
  ((definition-location :initform *definition-location* :accessor definition-location)
   (argument-check :initform nil))
  (:metaclass clos:funcallable-standard-class)
  (:default-initargs :method-class (find-class 'language::method)))

;; A message sent to arguments that none of its methods accepts is the student's mistake, told in
;; the taught language's terms with the arguments themselves (the object system's own error names
;; only their types).
(defmethod no-applicable-method ((function language::message) &rest arguments)
  (apply #'vx-error (%no-method-message function arguments)))

(defclass language::anonymous-function (vx-function) ()
  (:metaclass clos:funcallable-standard-class))

(defclass language::local-function (vx-function) ()
  (:metaclass clos:funcallable-standard-class))

(defclass vx-method (standard-method)
  ((vx-documentation :initarg :vx-documentation :initform nil :reader vx-documentation)
   ;; A cell holding the body as a plain function of the method's own lambda list, for the
   ;; function's entry to call directly; nil for methods made without one (older libraries).
   (body-cell :initform nil :reader method-body-cell)))

(defclass traceable-vx-method (vx-method)
  ((tracedp :initform nil :accessor tracedp)
   (non-trace-fun :initform nil :reader non-trace-function)
   (trace-fun :initform nil :reader trace-function)
   (active-fun :initform nil)  ; a cell holding the body that runs
   (trace-prologue :initform nil :accessor trace-prologue)
   (trace-epilogue :initform nil :accessor trace-epilogue)
   (trace-cleanup :initform nil :accessor trace-cleanup)
   ;; A faster function of two arguments for the plain body, or nil (TWO-ARGUMENT-BODY).
   (two-argument-body :initarg :two-argument-body :initform nil :reader method-two-argument-body)))

(defclass language::method (traceable-vx-method)
  ((definition-location :initform *definition-location* :initarg :definition-location
                        :accessor definition-location)
   ;; What the method pushes on the call stack, and for a slot reader the slot it reads, so that
   ;; a message of slot readers can run them without dispatch (reader-entries.lisp).
   (stack-label :initarg :stack-label :initform nil :reader method-stack-label-of)
   (reader-slot-name :initform nil :accessor method-reader-slot-name)))

(defmethod shell-function-name ((function vx-function))
  (clos:generic-function-name function))

(defmethod initialize-instance :after ((function language::function) &key lecture)
  (setf (definition-location function) (add-lecture (definition-location function) lecture)))

(defmethod initialize-instance :after ((method language::method) &key lecture)
  (setf (definition-location method) (add-lecture (definition-location method) lecture)))

;; A body given as a plain function (:BODY) is called by the function's entry directly; the method
;; function that the object system sees applies it.
(defun %method-function-of-cell (cell)
  (lambda (arguments next-methods)
    (declare (ignore next-methods))
    (apply (the cl:function (car cell)) arguments)))

;; A method of a non-traceable class is given a traced body too; it is not used.
(defmethod initialize-instance :around ((method vx-method) &rest initargs
                                        &key trace-function body trace-body)
  (declare (ignore trace-function trace-body))
  (if body
      (let ((cell (list body)))
        (setf (slot-value method 'body-cell) cell)
        (apply #'call-next-method method :function (%method-function-of-cell cell) initargs))
      (apply #'call-next-method method initargs)))

;; A traceable method runs one fixed function that calls the plain or the traced body, whichever
;; is active; tracing switches that choice and never touches the object system's dispatch.
(defmethod initialize-instance :around ((method traceable-vx-method) &rest initargs
                                        &key function trace-function body trace-body)
  (if body
      (let* ((cell (list body))
             (function (%method-function-of-cell cell)))
        (setf (slot-value method 'non-trace-fun) body
              (slot-value method 'trace-fun) (or trace-body body)
              (slot-value method 'active-fun) nil
              (slot-value method 'body-cell) cell)
        (apply #'call-next-method method :function function initargs))
      (let ((active (list function)))
        (setf (slot-value method 'non-trace-fun) function
              (slot-value method 'trace-fun) (or trace-function function)
              (slot-value method 'active-fun) active)
        (apply #'call-next-method method
               :function (lambda (arguments next-methods)
                           (funcall (the cl:function (car active)) arguments next-methods))
               initargs))))

(defvar *body-switch-lock* (mp:make-lock :name "Body switch")
  "Held while a method's active body is switched, by tracing or by a finished native compile.")

(defun %switch-method-function (method traced)
  (mp:with-lock (*body-switch-lock*)
    (let ((body (if traced (trace-function method) (non-trace-function method))))
      (if (method-body-cell method)
          (setf (car (method-body-cell method)) body)
          (setf (car (slot-value method 'active-fun)) body)))))

;; The methods of taught functions apply to any argument (specialised on T). The class T's own list
;; of its methods would keep every one of them from every course load (a torn-down course's
;; functions included), and each new method is looked for in that list: they stay out of it.
(defmethod clos:add-direct-method ((specializer class) (method vx-method))
  (unless (eq specializer (find-class t))
    (call-next-method)))

(defmethod clos:remove-direct-method ((specializer class) (method vx-method))
  (unless (eq specializer (find-class t))
    (call-next-method)))

;;; Method labels of the call stack.

(defun method-stack-label (name qualifiers specializers course)
  "(name qualifier... (specializer...)), a writer's name shown as (SETF s)."
  (declare (ignore course))
  (append (list (setf-symbol-to-function-name name)) qualifiers (list specializers)))

;;; Kind texts, as the language elements call them.

(defgeneric vx-function-kind-text (function)
  (:method ((function vx-function)) "Function")
  (:method ((function language::message)) "Generic function")
  (:method ((function language::anonymous-function)) "Anonymous function")
  (:method ((function language::local-function)) "Local function"))

(defun %reported-function (function)
  ;; A core function is met only by recursion; report the taught function that the student knows.
  (if (and (typep function 'vx-core-function) (shell-function-name function)
           (fboundp (shell-function-name function)))
      (fdefinition (shell-function-name function))
      function))

(defun %kind-text (function)
  (if (typep function '(or language::function language::message))
      (le-kind-text function)
      (vx-function-kind-text function)))

;;; Printed form: #<TYPE name subfunction of parent>.

(defgeneric course-print-vx-function-type (course function stream)
  (:method (course (function vx-function) stream)
    (declare (ignore course))
    (write-string (symbol-name (class-name (class-of function))) stream))
  (:method (course (function language::message) stream)
    (declare (ignore course))
    (write-string "GENERIC-FUNCTION" stream)))

(defun print-vx-function-type (function stream)
  (course-print-vx-function-type (%current-course) function stream))

(defun %name-text (name)
  (if (and (symbolp name) (eq (symbol-package name) (find-package "VX-SETF")))
      (format nil "(SETF ~a)" name)
      name))

(defmethod print-object ((function vx-function) stream)
  (let ((name (clos:generic-function-name function))
        (parent (vx-function-parent function)))
    (print-unreadable-object (function stream)
      (print-vx-function-type function stream)
      (when (or name parent) (write-char #\Space stream))
      (when name (princ (%name-text name) stream))
      (when (and name parent) (write-char #\Space stream))
      (when parent (format stream "subfunction of ~s" parent)))))

;;; Entry checks of argument count and keywords, for functions made by VX-FUN.

(defun %lambda-list-shape (lambda-list)
  "Required count, optional count, whether a rest parameter, the keywords or :NONE without &KEY,
and whether other keys are allowed."
  (let ((required 0) (optional 0) (rest nil) (keys :none) (allow nil) (state :required))
    (dolist (item lambda-list)
      (case item
        (&optional (setf state :optional))
        ((&rest &body) (setf state :rest rest t))
        (&key (setf state :key keys '()))
        (&allow-other-keys (setf allow t))
        (&aux (return))
        (t (ecase state
             (:required (incf required))
             (:optional (incf optional))
             (:rest)
             (:key (push (%keyword-of item) keys))))))
    (values required optional rest keys allow)))

(defun %method-keywords (function)
  ;; A generic function accepts the keywords that any of its methods names.
  (let ((keys '()) (allow nil))
    (dolist (method (clos:generic-function-methods function))
      (multiple-value-bind (r o rest method-keys method-allow)
          (%lambda-list-shape (clos:method-lambda-list method))
        (declare (ignore r o rest))
        (when (listp method-keys) (setf keys (union keys method-keys)))
        (when method-allow (setf allow t))))
    (values keys allow)))

(defun %vx-wrong-argument-count (function arguments)
  (let ((function (%reported-function function)))
    (if (typep function 'language::anonymous-function)
        (vx-error "Anonymous function with lambda-list ~s called with wrong number of arguments. Arguments: ~:[()~;~:*~s~]. "
                  (clos:generic-function-lambda-list function) arguments)
        (vx-error "Function ~s called with wrong number of arguments. Arguments: ~:[()~;~:*~s~]. "
                  (setf-symbol-to-function-name (shell-function-name function)) arguments))))

(defun %make-argument-check (function)
  "A function of the argument list that signals the taught-language error of a bad call."
  (multiple-value-bind (required optional rest keys allow)
      (%lambda-list-shape (clos:generic-function-lambda-list function))
    (when (listp keys)
      (multiple-value-bind (method-keys method-allow) (%method-keywords function)
        (setf keys (union keys method-keys)
              allow (or allow method-allow))))
    (let ((positional (+ required optional)))
      (lambda (arguments)
        (let ((count (length arguments)))
          (when (or (< count required) (and (not rest) (eq keys :none) (> count positional)))
            (%vx-wrong-argument-count function arguments))
          (when (listp keys)
            (let ((key-arguments (nthcdr positional arguments)))
              (when (oddp (length key-arguments))
                (let ((reported (%reported-function function)))
                  (vx-error "Wrong arguments for ~a ~s. " (%kind-text reported) reported)))
              (unless (or allow (getf key-arguments :allow-other-keys))
                (loop for key in key-arguments by #'cddr
                      unless (member key keys)
                        do (let ((reported (%reported-function function)))
                             (vx-error "Unknown keyword for ~a ~s. "
                                       (%kind-text reported) reported)))))))))))

(defun %single-plain-method (function)
  "The one method of FUNCTION when it has exactly one, unqualified and specialized on T alone."
  (let ((methods (clos:generic-function-methods function))
        (any (find-class t)))
    (and methods (null (rest methods))
         (null (method-qualifiers (first methods)))
         (every (lambda (s) (eq s any)) (clos:method-specializers (first methods)))
         (first methods))))

;; Functions made by VX-FUN have one method that applies to every argument: their entry checks the
;; arguments and runs that method, with nothing to dispatch (tracing switches the body in the
;; method's cell, which itself stays). A shell's entry also pushes the call stack and runs its
;; core's body. Messages keep the object system's own dispatch: wrapping it costs several times
;; the call (it loses its cache when not called as the generic function).
(defmethod clos:compute-discriminating-function ((function vx-function))
  (let ((method (%single-plain-method function)))
    (cond ((and (typep function 'language::message) (reader-message-p function))
           (reader-message-entry function (call-next-method)))
          ((or (null method) (typep function 'language::message)) (call-next-method))
          ((method-body-cell method) (%make-entry function (method-body-cell method)))
          (t (let ((check (%make-argument-check function))
                   (method-function (clos:method-function method)))
               (declare (cl:function check method-function))
               (lambda (&rest arguments)
                 (funcall check arguments)
                 (funcall method-function arguments '())))))))

(defun %reinstall-entry (function)
  "Computes FUNCTION's entry again (after what it depends on changed)."
  (clos:set-funcallable-instance-function function (clos:compute-discriminating-function function)))

(defmethod (setf core-function-name) :after (core-name (shell language::function))
  (declare (ignore core-name))
  (%reinstall-entry shell))

;; A message keeps the object system's dispatch, which finds too few arguments itself; its methods
;; check the rest on entry, against all the keywords that the message's methods accept.
(defun check-message-arguments (message arguments)
  (funcall (the cl:function
                (or (slot-value message 'argument-check)
                    (setf (slot-value message 'argument-check) (%make-argument-check message))))
           arguments))

(defmethod add-method :after ((message language::message) method)
  (declare (ignore method))
  (setf (slot-value message 'argument-check) nil))

(defmethod remove-method :after ((message language::message) method)
  (declare (ignore method))
  (setf (slot-value message 'argument-check) nil))

(defun vx-macro-lambda-list (function)
  "The lambda list of a taught function, with &REST shown as &BODY when it has a before-body count."
  (let ((lambda-list (clos:generic-function-lambda-list function)))
    (if (before-body-param-count function)
        (substitute '&body '&rest lambda-list)
        lambda-list)))

;; A wrong number of arguments is found where the dispatch looks for methods afresh (its cache has
;; none for these classes): the object system itself would not say it, or report it as its own
;; failure. A call the dispatch has cached reaches a method, which checks the count itself.
(defun %acceptable-argument-count-p (message count)
  (multiple-value-bind (required optional rest keys)
      (%lambda-list-shape (clos:generic-function-lambda-list message))
    (and (>= count required) (or rest (listp keys) (<= count (+ required optional))))))

(defmethod clos:compute-applicable-methods-using-classes :around ((message language::message) classes)
  ;; Without a fitting count, the methods are looked for with the arguments, where they are checked.
  (if (%acceptable-argument-count-p message (length classes))
      (call-next-method)
      (values '() nil)))

(defmethod compute-applicable-methods :before ((message language::message) arguments)
  (unless (%acceptable-argument-count-p message (length arguments))
    (check-message-arguments message arguments)))
