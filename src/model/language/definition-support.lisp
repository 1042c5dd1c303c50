;;; What the definition forms stand on: the call stack and definition location, access to the
;;; current course (through the course module once it is loaded), and the helpers that take lambda
;;; lists and bodies apart.
(in-package "MODEL")

;; The names that course libraries use.
(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*vx-call-stack* *definition-location*
            defvxfun vx-fun defvxmacro defvxsop defvxvar defvxmethod defvxclass
            vx-assert-type vx-function vx-core-function vx-method traceable-vx-method
            vx-class vx-object vx-direct-slot-definition
            check-and-translate-slot-specifiers to-setf-symbol setf-symbol-to-function-name
            *built-in-classes-translations* vx-type->type type->vx-type
            vx-built-in-class-type-p vx-class-p
            trace-fun untrace-fun vx-trace *trace-counter* trace-eval-hook)
          "MODEL"))

(defvar *vx-call-stack* '()
  "Taught-language calls in progress, innermost first: function names and method labels.")

(defmacro with-call-pushed ((name last) &body body)
  "Runs BODY with NAME pushed on *VX-CALL-STACK*. LAST is a place holding the cons pushed last
time: when the stack is the same as then (a loop, a recursion in one body), that cons is pushed
again instead of a new one. The stack's conses are never changed, so sharing them is safe."
  (let ((stack (gensym "STACK")) (pushed (gensym "PUSHED")))
    `(let ((*vx-call-stack*
             (let ((,stack *vx-call-stack*) (,pushed ,last))
               (if (and ,pushed (eq (cdr (the cons ,pushed)) ,stack))
                   ,pushed
                   (setf ,last (cons ,name ,stack))))))
       ,@body)))

(defvar *definition-location* '()
  "Where the definitions being evaluated come from: (:SOURCE s :INTERVAL (start . end) :LECTURE n).")

;; Taught-language errors and warnings are signalled through VX-ERROR and VX-WARN (conditions.lisp
;; and the shell's warning channel).
(defun %vx-warn (control &rest arguments)
  (apply #'vx-warn control arguments))

;;; The current course (course-protocol.lisp).

(declaim (inline %current-course))
(defun %current-course () *current-course*)

(defun %current-lecture () (course-lecture *current-course*))

(defun lecture-gate-open-p (lecture)
  "True when a definition declared for LECTURE applies in the current course."
  (let ((current (%current-lecture)))
    (and (realp lecture) (realp current) (<= lecture current))))

(defun %course-package ()
  (let ((course (%current-course)))
    (or (course-package course) *package*)))

(defun %course-readtable ()
  (let ((course (%current-course)))
    (or (course-readtable course) *readtable*)))

(defmacro %with-course-syntax (&body body)
  "Runs BODY with the current course's namespace and readtable, so symbols print as written."
  `(let ((*package* (%course-package))
         (*readtable* (%course-readtable)))
     ,@body))

;;; Definition locations.

(defun add-lecture (location lecture)
  "LOCATION with (:LECTURE lecture) appended when LECTURE is not nil. A lecture that the location
already names stays in force, since lookups take the first one."
  (if lecture (append location (list :lecture lecture)) location))

(defun %set-operator-definition-location (symbol location)
  (setf (get symbol 'vx-operator-definition-location) location))

(defun %set-variable-definition-location (symbol location)
  (setf (get symbol 'vx-variable-definition-location) location))

(defun %set-variable-documentation (symbol text)
  (if (vx-listener-variable-p symbol)
      (setf (get symbol 'listener-var-documentation) text)
      (setf (get symbol 'vx-var-documentation) text)))

;;; Bodies, declarations and lambda lists.

(eval-when (:compile-toplevel :load-toplevel :execute)

(defun split-body (body)
  "Three values: the declarations without the word DECLARE, the documentation or nil, the rest."
  (let ((declarations '())
        (documentation nil))
    (loop
      (let ((form (first body)))
        (cond ((and (consp form) (eq (first form) 'declare))
               (setf declarations (append declarations (rest form)))
               (pop body))
              ((and (stringp form) (rest body) (null documentation))
               (setf documentation form)
               (pop body))
              (t (return)))))
    (values declarations documentation body)))

(defun %custom-decl-p (declaration name)
  (and (consp declaration) (symbolp (first declaration))
       (string= (symbol-name (first declaration)) name)))

(defun find-lecture-in-decls (declarations)
  (second (find-if (lambda (d) (%custom-decl-p d "LECTURE")) declarations)))

(defun find-symbol-syntax-in-decls (declarations)
  (second (find-if (lambda (d) (%custom-decl-p d "SYNTAX")) declarations)))

(defun find-two-argument-body-in-decls (declarations)
  "The declaration (TWO-ARGUMENT-BODY form) of a taught function, or nil: FORM gives a function
of two arguments that does what the body does with them, only faster; the untraced function
runs it when called with two arguments."
  (find-if (lambda (d) (%custom-decl-p d "TWO-ARGUMENT-BODY")) declarations))

(defun remove-custom-decls (declarations)
  (remove-if (lambda (d) (or (%custom-decl-p d "LECTURE") (%custom-decl-p d "SYNTAX")
                             (%custom-decl-p d "TWO-ARGUMENT-BODY")))
             declarations))

(defun %declare-form (declarations)
  (and declarations (list (cons 'declare declarations))))

(defun %parameter-name (parameter)
  ;; x, (x default), (x default x-p), ((:key x) default)
  (let ((p (if (consp parameter) (first parameter) parameter)))
    (if (consp p) (second p) p)))

(defun %keyword-of (parameter)
  (let ((p (if (consp parameter) (first parameter) parameter)))
    (if (consp p) (first p) (intern (symbol-name p) "KEYWORD"))))

(defun lambda-list-to-symbol-list (lambda-list)
  "The parameter names and lambda-list keywords alone, &BODY as &REST, &AUX dropped; second value
the number of parameters before &BODY, or nil without &BODY."
  (let ((result '())
        (before-body nil)
        (count 0))
    (dolist (item lambda-list)
      (cond ((eq item '&aux) (return))
            ((eq item '&body)
             (setf before-body count)
             (push '&rest result))
            ((member item lambda-list-keywords) (push item result))
            (t (incf count) (push (%parameter-name item) result))))
    (values (nreverse result) before-body)))

(defun lambda-list-to-param-list (lambda-list)
  "Required, optional, rest and keyword parameter names in order, without defaults or keywords."
  (let ((names '()))
    (dolist (item lambda-list)
      (cond ((eq item '&aux) (return))
            ((member item lambda-list-keywords))
            (t (push (%parameter-name item) names))))
    (nreverse names)))

(defun %body-to-rest (lambda-list)
  (substitute '&rest '&body lambda-list))

(defun required-parameters (lambda-list)
  (loop for item in lambda-list
        until (and (symbolp item)
                   (member (symbol-name item) '("&REST" "&BODY" "&OPTIONAL" "&KEY")
                           :test #'string-equal))
        collect item))

(defun method-function-lambda-list (specialized-lambda-list)
  (let ((required (required-parameters specialized-lambda-list)))
    (append (mapcar (lambda (p) (if (consp p) (first p) p)) required)
            (nthcdr (length required) specialized-lambda-list))))

(defun function-call-expr (function-name lambda-list)
  "The call of FUNCTION-NAME that passes on the parameters of LAMBDA-LIST."
  (let ((positional '()) (keys '()) (rest nil) (state :required))
    (dolist (item lambda-list)
      (case item
        (&optional (setf state :optional))
        ((&rest &body) (setf state :rest))
        (&key (setf state :key))
        (&allow-other-keys)
        (&aux (return))
        (t (ecase state
             ((:required :optional) (push (%parameter-name item) positional))
             (:rest (setf rest item))
             (:key (push (list (%keyword-of item) (%parameter-name item)) keys))))))
    (setf positional (nreverse positional))
    (cond (rest `(apply (function ,function-name) ,@positional ,rest))
          (t `(,function-name ,@positional ,@(apply #'append (nreverse keys)))))))

) ; eval-when

(defun %all-of-type-p (type arguments)
  "True when every one of ARGUMENTS is of TYPE; the common types without TYPEP."
  (macrolet ((all (test) `(loop for argument in arguments always (,test argument))))
    (case type
      (number (all numberp))
      (integer (all integerp))
      (real (all realp))
      (string (all stringp))
      (symbol (all symbolp))
      (list (all listp))
      (t (loop for argument in arguments always (typep argument type))))))

(defun vx-assert-type (type &rest arguments)
  "Nil when every argument is of TYPE; otherwise a taught-language error."
  (unless (%all-of-type-p type arguments)
    (if (rest arguments)
        (vx-error "Elements of ~s are not ~as. " arguments type)
        (vx-error "~s is not a ~a. " (first arguments) type))))
