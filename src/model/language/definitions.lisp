;;; The definition forms that course libraries use to define the taught language: functions,
;;; messages and methods, macros, special operators and global variables.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)

(defun %method-class-of (class-name symbol-list)
  ;; Which class the object system gives the methods of such a function.
  (clos:generic-function-method-class
   (make-instance class-name :lambda-list symbol-list)))

(defun %method-lambda (gf-class method-class lambda-list declarations body environment
                       &optional checking-message)
  "The method function expression of BODY: a function of (arguments next-methods). With a
CHECKING-MESSAGE variable, the arguments are checked against that message first."
  (let* ((names (lambda-list-to-param-list (required-parameters lambda-list)))
         (lambda `(lambda ,lambda-list
                    (declare (ignorable ,@names))
                    ,@(%declare-form declarations)
                    ,@body)))
    (when checking-message
      ;; The message as a whole decides which keywords it accepts.
      (when (and (member '&key lambda-list) (not (member '&allow-other-keys lambda-list)))
        (setf lambda `(lambda ,(%with-other-keys-allowed lambda-list) ,@(cddr lambda))))
      (let ((arguments (gensym "ARGUMENTS")))
        (setf lambda `(lambda (&rest ,arguments)
                        (check-message-arguments ,checking-message ,arguments)
                        (apply (function ,lambda) ,arguments)))))
    `(function
      ,(clos:make-method-lambda (clos:class-prototype (find-class gf-class))
                                (clos:class-prototype method-class)
                                lambda
                                environment))))

(defun %with-other-keys-allowed (lambda-list)
  (let ((aux (member '&aux lambda-list)))
    (append (ldiff lambda-list aux) '(&allow-other-keys) aux)))

(defun %traceable-method-class-p (method-class)
  (subtypep method-class (find-class 'traceable-vx-method)))

) ; eval-when

(eval-when (:compile-toplevel :load-toplevel :execute)

(defun %body-lambda (lambda-list declarations body self-name)
  "The body as a plain function of LAMBDA-LIST; with SELF-NAME, a local function of that name
which calls of that name inside BODY reach directly."
  (let ((names (lambda-list-to-param-list (required-parameters lambda-list))))
    (if self-name
        `(labels ((,self-name ,lambda-list
                    (declare (ignorable ,@names))
                    ,@(%declare-form declarations)
                    ,@body))
           (function ,self-name))
        `(function (lambda ,lambda-list
                     (declare (ignorable ,@names))
                     ,@(%declare-form declarations)
                     ,@body)))))

(defun %check-lambda-list-keywords (lambda-list)
  ;; A course that does not offer &REST and its kin reads them as its own symbols: the object
  ;; system would take them for parameters and fail inside; it is the student's wrong syntax.
  (dolist (item (if (listp lambda-list) lambda-list (list lambda-list)))
    (when (and (symbolp item)
               (member (symbol-name item) lambda-list-keywords :key #'symbol-name :test #'string=)
               (not (member item lambda-list-keywords)))
      (error 'program-error))))

(defun %vx-fun-expansion (name class-name lambda-list body self-name &optional native-for)
  "The expansion of VX-FUN; see there. SELF-NAME as in %BODY-LAMBDA. With NATIVE-FOR, the name
of the taught function whose core this is, the plain body is compiled natively in the background."
  (%check-lambda-list-keywords lambda-list)
  (multiple-value-bind (declarations documentation forms) (split-body body)
    (multiple-value-bind (symbol-list before-body) (lambda-list-to-symbol-list lambda-list)
      (let* ((lecture (find-lecture-in-decls declarations))
             (two-argument-body (second (find-two-argument-body-in-decls declarations)))
             (declarations (remove-custom-decls declarations))
             (method-class (%method-class-of class-name symbol-list))
             (method-lambda-list (%body-to-rest lambda-list))
             (required (required-parameters method-lambda-list))
             (function (gensym "FUNCTION"))
             (method (gensym "METHOD")))
        `(let ((,function (make-instance ',class-name
                                         :name ',name
                                         :lambda-list ',symbol-list
                                         :vx-documentation ,documentation
                                         :before-body-param-count ,before-body
                                         ,@(and lecture `(:lecture ,lecture))))
               (,method nil))
           (setq ,method
                 (make-instance
                  ',(class-name method-class)
                  :lambda-list ',method-lambda-list
                  :specializers (list ,@(mapcar (constantly '(find-class t)) required))
                  :body ,(%body-lambda method-lambda-list declarations forms self-name)
                  ,@(and two-argument-body `(:two-argument-body ,two-argument-body))
                  ,@(and (%traceable-method-class-p method-class)
                         `(:trace-body
                           ,(%body-lambda method-lambda-list declarations
                                          (trace-lambda-body method method-lambda-list forms)
                                          self-name)))))
           (add-method ,function ,method)
           ,@(and native-for
                  `((request-native-body ,method ',native-for ',name
                                         ',(%body-lambda method-lambda-list declarations forms self-name))))
           ,function)))))

(defun %positional-lambda-list-p (lambda-list)
  "True when LAMBDA-LIST has required and optional parameters only."
  (every (lambda (item) (or (eq item '&optional) (not (member item lambda-list-keywords))))
         lambda-list))

(defun %self-calls-fit-p (name forms lambda-list)
  "True when every form (NAME argument...) inside FORMS passes a count that LAMBDA-LIST accepts
and NAME is never taken as a function object: then such calls may go straight to the body."
  (multiple-value-bind (required optional) (%lambda-list-shape lambda-list)
    (labels ((fits-p (tree)
               (cond ((atom tree) t)
                     ((and (eq (car tree) 'function) (consp (cdr tree)) (eq (cadr tree) name)) nil)
                     ((eq (car tree) name)
                      (let ((count (ignore-errors (list-length (cdr tree)))))
                        (and count (<= required count (+ required optional))
                             (every #'fits-p (cdr tree)))))
                     (t (loop for rest = tree then (cdr rest)
                              while (consp rest)
                              always (fits-p (car rest)))))))
      (fits-p forms))))

) ; eval-when

;;; The system's own operators outlive every course load, so student code may not replace them.
(defun %student-source-p (source)
  (or (eq source :listener)
      (and (or (pathnamep source) (stringp source))
           (string-equal (pathname-type (pathname source)) "lisp"))))

(defun check-redefinable (name)
  "Signals when the definition of NAME being evaluated, from the listener or a source file, would
replace a built-in operator (one without a source)."
  ;; NIL, T and keywords name no function: wrong syntax, as a number there is.
  (when (and (symbolp name) (constantp name)) (error 'program-error))
  (when (%student-source-p (getf *definition-location* :source))
    (let ((element (funcall 'symbol-language-element name 'vx-operator)))
      (when (and element (null (funcall 'le-source element)))
        (vx-error "Cannot redefine built-in ~a. " (funcall 'le-title element))))))

(defmacro vx-fun (name class-name lambda-list &body body)
  "A function object of CLASS-NAME with one method of the body; nothing is installed."
  (%vx-fun-expansion name class-name lambda-list body nil))

(defvar *loading-course-sources* nil
  "True while the course loads its source files: their definitions stay in bytecode (a course of
many files would keep the compiler busy for minutes); the student's own evaluations are compiled.")

(defun %empty-lexical-environment-p (environment)
  ;; The evaluator's environment at top level holds markers only; a local variable, function or
  ;; block is a list in it, and a body closed over one is left to the bytecode.
  (flet ((no-bindings-p (part)
           (loop for rest = part then (cdr rest)
                 while (consp rest)
                 never (consp (car rest)))))
    (or (null environment)
        (and (consp environment)
             (no-bindings-p (car environment))
             (no-bindings-p (cdr environment))))))

(defun %native-body-wanted-p (environment)
  ;; The student's own top-level definitions, evaluated (not compiled into a file, not part of the
  ;; course's automatic load).
  (and (%empty-lexical-environment-p environment)
       (null *compile-file-pathname*)
       (not *loading-course-sources*)
       (%student-source-p (getf *definition-location* :source))))

(defmacro defvxfun (name lambda-list &body body &environment environment)
  "Defines a function of the taught language: a shell that pushes the call stack and a core
that runs the plain or the traced body. With (DECLARE (LECTURE n)) only from lecture n on.
Inside the body, a call of NAME reaches the core's active body without the shell. With
(DECLARE (TWO-ARGUMENT-BODY f)) an untraced call with two arguments runs F on them."
  (multiple-value-bind (declarations documentation forms) (split-body body)
    (let* ((lecture (find-lecture-in-decls declarations))
           (syntax (find-symbol-syntax-in-decls declarations))
           (core-name (make-symbol (format nil "~a-CORE" name)))
           (arguments (gensym "ARGUMENTS"))
           (core (gensym "CORE"))
           (shell (gensym "SHELL"))
           ;; The core keeps a TWO-ARGUMENT-BODY declaration: it stands for the core's body.
           (core-declarations (%declare-form
                               (append (remove-custom-decls declarations)
                                       (let ((two (find-two-argument-body-in-decls declarations)))
                                         (and two (list two))))))
           ;; Calls that fit the parameters go to the body itself; anything else (a wrong count,
           ;; the function taken as an object) through the core's entry and its checks.
           (core-definition
             (if (and (%positional-lambda-list-p lambda-list)
                      (%self-calls-fit-p name forms lambda-list))
                 (%vx-fun-expansion core-name 'vx-core-function lambda-list
                                    (append core-declarations forms) name
                                    (and (%native-body-wanted-p environment) name))
                 `(vx-fun ,core-name vx-core-function ,lambda-list
                    ,@core-declarations
                    (flet ((,name (&rest ,arguments)
                             (apply (function ,core-name) ,arguments)))
                      (declare (ignorable (function ,name)))
                      ,@forms))))
           (definition
             `(let ((,core (progn (check-redefinable ',name) ,core-definition))
                    (,shell (vx-fun ,name language::function ,lambda-list
                              ,@(and lecture `((declare (lecture ,lecture))))
                              ,@(and documentation (list documentation))
                              (let ((*vx-call-stack* (cons ',name *vx-call-stack*)))
                                ,(function-call-expr core-name lambda-list)))))
                (setf (fdefinition ',core-name) ,core
                      (fdefinition ',name) ,shell
                      (shell-function-name ,core) ',name
                      (core-function-name ,shell) ',core-name
                      (get ',name 'vx-syntax) ,syntax)
                (remprop ',name 'vx-macro-function)
                ',name)))
      (if lecture
          `(if (lecture-gate-open-p ',lecture) ,definition nil)
          definition))))

(defun register-vx-indentation (name before-body-count)
  "Records how the editor indents forms headed by NAME: the first BEFORE-BODY-COUNT arguments
by the name's length plus 2, the body by 2; nil registers the name without an argument count."
  (setf (get name 'vx-indentation)
        (if before-body-count
            (list :arguments before-body-count
                  :argument-indent (+ 2 (length (princ-to-string name)))
                  :body-indent 2)
            (list :arguments nil))))

(defun %install-vx-macro (name function)
  (unless (typep function 'vx-function)
    (error "The expander of the taught macro ~s must be a taught-language function." name))
  (check-redefinable name)
  (setf (macro-function name)
        (lambda (form environment)
          ;; Evaluation and compilation pass an environment; other requests for the expansion
          ;; (MACROEXPAND, MACRO-FUNCTION called by hand) do not.
          (if environment
              (apply function (rest form))
              (vx-error "Function ~s does not exist. " name))))
  (setf (get name 'vx-macro-function) function
        (get name 'vx-syntax) (cons name (vx-macro-lambda-list function)))
  (%set-operator-definition-location name *definition-location*)
  (register-vx-indentation name (before-body-param-count function))
  name)

;;; A definition form is top-level for the compiler: a course library's later forms in the same
;;; file expand the macro or special operator it defines. What the compiler defines for that is
;;; recorded here and undone by RESTORE-COMPILE-TIME-OPERATORS once the file is compiled, so that a
;;; compile leaves nothing behind that a lecture gate would have kept closed.
(defvar *compile-time-operators* '()
  "(name . previous macro function or nil) of every operator defined only for the compiler.")

(defun %note-compile-time-operator (name)
  (unless (assoc name *compile-time-operators*)
    (push (cons name (macro-function name)) *compile-time-operators*)))

(defun restore-compile-time-operators (noted)
  "Undoes the compile-time definitions NOTED (a value of *COMPILE-TIME-OPERATORS*)."
  (loop for (name . previous) in noted
        do (if previous
               (setf (macro-function name) previous)
               (fmakunbound name))))

(defun %install-compile-time-vx-macro (name function)
  (%note-compile-time-operator name)
  (setf (macro-function name)
        (lambda (form environment)
          (declare (ignore environment))
          (apply function (rest form))))
  name)

(defmacro defvxmacro (name function)
  "Makes NAME a macro of the taught language whose expansion the taught FUNCTION computes."
  `(progn
     (eval-when (:compile-toplevel) (%install-compile-time-vx-macro ',name ,function))
     (%install-vx-macro ',name ,function)))

(defmacro defvxsop (name lambda-list &body body)
  "Defines a special operator of the taught language: a macro whose body is embedded-system code."
  (multiple-value-bind (declarations documentation forms) (split-body body)
    (let* ((lecture (find-lecture-in-decls declarations))
           (syntax (find-symbol-syntax-in-decls declarations))
           (macro `(defmacro ,name ,lambda-list
                     ,@(%declare-form (remove-custom-decls declarations))
                     ,@forms))
           (definition
             `(progn ,macro
                (setf (get ',name 'vx-syntax) ,syntax
                      (get ',name 'vx-special-operator-documentation) ,documentation)
                (%set-operator-definition-location
                 ',name ,(if lecture
                             `(list* :lecture ',lecture *definition-location*)
                             '*definition-location*))
                ',name)))
      ;; The compiler knows the operator whatever the lecture, so later forms of the file expand it.
      `(progn
         (eval-when (:compile-toplevel) (%note-compile-time-operator ',name) ,macro)
         ,(if lecture
              `(if (lecture-gate-open-p ',lecture) ,definition nil)
              definition)))))

(defmacro defvxvar (name &key documentation lecture)
  "Defines a global variable of the taught language; an existing value stays."
  (let ((text (gensym "TEXT")) (number (gensym "LECTURE")))
    `(progn
       (defvar ,name nil)
       (let ((,text ,documentation) (,number ,lecture))
         (%set-variable-definition-location
          ',name (if ,number (list* :lecture ,number *definition-location*) *definition-location*))
         (when ,text (%set-variable-documentation ',name ,text)))
       ',name)))

(defun ensure-message (name lambda-list)
  "The message under NAME, made with LAMBDA-LIST when NAME has none."
  (if (and (fboundp name) (typep (fdefinition name) 'language::message))
      (fdefinition name)
      (setf (fdefinition name)
            (make-instance 'language::message :name name
                                              :lambda-list (lambda-list-to-symbol-list lambda-list)))))

(eval-when (:compile-toplevel :load-toplevel :execute)

(defun %uses-next-method-p (forms)
  "True when FORMS mention CALL-NEXT-METHOD or NEXT-METHOD-P (of any package)."
  (labels ((walk (tree)
             (cond ((symbolp tree)
                    (member (symbol-name tree) '("CALL-NEXT-METHOD" "NEXT-METHOD-P") :test #'string=))
                   ((atom tree) nil)
                   (t (loop for rest = tree then (cdr rest)
                            while (consp rest)
                            thereis (walk (car rest)))))))
    (walk forms)))

(defun %required-only-p (lambda-list)
  (notany (lambda (item) (member item lambda-list-keywords)) lambda-list))

(defun %method-body-lambda (name lambda-list declarations body)
  "BODY as a plain function of LAMBDA-LIST named NAME, so that a wrong argument count is
reported as a call of the message NAME."
  `(function (ext:lambda-block ,name ,lambda-list
               (declare (ignorable ,@(lambda-list-to-param-list lambda-list)))
               ,@(%declare-form declarations)
               ,@body)))

) ; eval-when

(defmacro defvxmethod (name &rest arguments &environment environment)
  "Adds a method to the message NAME, making the message when there is none. A method with
required parameters only whose body calls no next method runs as a plain function: the object
system's dispatch calls it, with no method wrapper between."
  ;; Qualifiers are the non-NIL atoms before the lambda list; an empty lambda list () is NIL.
  (let* ((qualifiers (loop while (and arguments (first arguments) (atom (first arguments)))
                           collect (pop arguments)))
         (specialized-lambda-list (pop arguments)))
    (multiple-value-bind (declarations documentation forms) (split-body arguments)
      (let* ((required (required-parameters specialized-lambda-list))
             (specializers (mapcar (lambda (p) (if (consp p) (second p) t)) required))
             (lambda-list (method-function-lambda-list specialized-lambda-list))
             (label (method-stack-label name qualifiers specializers (%current-course)))
             (wrapped `((let ((*vx-call-stack* (cons ',label *vx-call-stack*))) ,@forms)))
             (method-class (find-class 'language::method))
             (method (gensym "METHOD"))
             (message (gensym "MESSAGE"))
             (plain (and (%required-only-p lambda-list) (not (%uses-next-method-p forms)))))
        `(let ((,message (ensure-message ',name ',lambda-list))
               (,method nil))
           (setq ,method
                 (make-instance
                  'language::method
                  :qualifiers ',qualifiers
                  :specializers (list ,@(mapcar (lambda (s) `(find-class ',s)) specializers))
                  :lambda-list ',lambda-list
                  :vx-documentation ,documentation
                  :stack-label ',label
                  ,@(if plain
                        `(:body ,(%method-body-lambda name lambda-list declarations wrapped)
                          :trace-body ,(%method-body-lambda
                                        name lambda-list declarations
                                        (trace-lambda-body method lambda-list wrapped)))
                        `(:function ,(%method-lambda 'language::message method-class lambda-list
                                                     declarations wrapped environment message)
                          :trace-function ,(%method-lambda 'language::message method-class lambda-list
                                                           declarations
                                                           (trace-lambda-body method lambda-list wrapped)
                                                           environment message)))
                  :definition-location *definition-location*))
           (add-method ,message ,method)
           ',name)))))
