;;; Language elements: the definitions of the taught language as the student sees them. An element
;;; is the object a definition made (function, message, method, class) or a small proxy for a
;;; symbol where the embedded system has no object (macro, special operator, variable). The
;;; inspector, the browser and the Undefine command work through this protocol, and the
;;; definition forms use it to remove what a new definition replaces.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(vx-symbol-proxy vx-operator-proxy vx-variable-proxy symbol-proxy-symbol
            vx-operator-kind vx-operator-kind-case vx-operator-p vx-variable-p vx-message-p
            vx-symbol-proxy-p le-equal-p le-kind le-kind-text le-name le-name-text le-title
            le-method-spec le-method-before-spec-text le-lecture le-lecture-text le-source
            le-source-text le-source-pathname-type le-lisp-source-p le-traceable-p le-traced-p
            le-traced-p-text le-name-sort-key le-kind-sort-key le-lecture-sort-key
            le-source-sort-key le-traced-p-sort-key le-definition-location le-documentation
            le-elements le-message-methods le-unify-list symbol-language-element
            symbol-language-elements course-language-elements symbol-syntax syntax-display-form
            le-cannot-undefine-p le-can-undefine-p le-undefine le-undefine-as
            le-undefine-as-with-warning le-undefine-error le-undefine-warn
            course-le-kind-text course-le-compound-kind-text course-le-method-spec
            course-le-method-before-spec-text course-le-title)
          "MODEL"))

;;; Proxies

(defclass vx-symbol-proxy (standard-object)
  ((symbol :initarg :symbol :reader symbol-proxy-symbol)))

(defclass vx-operator-proxy (vx-symbol-proxy) ())
(defclass vx-variable-proxy (vx-symbol-proxy) ())

(defmethod print-object ((proxy vx-symbol-proxy) stream)
  (format stream "#<~a ~s>" (symbol-name (class-name (class-of proxy))) (symbol-proxy-symbol proxy)))

(defun vx-symbol-proxy-p (object) (typep object 'vx-symbol-proxy))

(defun le-equal-p (a b)
  "Two proxies of one class for one symbol are the same element; other elements only themselves."
  (or (eq a b)
      (and (vx-symbol-proxy-p a) (vx-symbol-proxy-p b)
           (eq (class-of a) (class-of b))
           (eq (symbol-proxy-symbol a) (symbol-proxy-symbol b)))))

(defun le-unify-list (list reference)
  "LIST with each element equal to one of REFERENCE replaced by that one."
  (mapcar (lambda (element)
            (or (find element reference :test #'le-equal-p) element))
          list))

;;; Small predicates and operator kinds

(defun vx-operator-p (symbol) (and (symbolp symbol) (fboundp symbol) t))
(defun vx-variable-p (symbol) (and (symbolp symbol) (boundp symbol) t))
(defun vx-message-p (function) (typep function 'language::message))

(defun %listener-variable-p (symbol)
  (vx-listener-variable-p symbol))

(defun vx-operator-kind (symbol)
  (cond ((not (vx-operator-p symbol)) nil)
        ((macro-function symbol)
         (if (get symbol 'vx-macro-function) 'vx-macro 'vx-special-operator))
        ((special-operator-p symbol) 'vx-special-operator)
        ((vx-message-p (fdefinition symbol)) 'vx-message)
        (t 'vx-function)))

(defmacro vx-operator-kind-case (symbol special-operator-form macro-form function-form message-form)
  "Evaluates the form for SYMBOL's operator kind."
  (let ((s (gensym "SYMBOL")))
    `(let ((,s ,symbol))
       (case (vx-operator-kind ,s)
         (vx-special-operator ,special-operator-form)
         (vx-macro ,macro-form)
         (vx-function ,function-form)
         (vx-message ,message-form)
         (t (vx-error "Symbol ~s is not an operator. " ,s))))))

;;; The current course's hooks for texts

(defparameter *le-kind-texts*
  '((language::function . "Function") (language::message . "Generic function")
    (vx-class . "Class") (vx-built-in-class . "Built-in class") (vx-macro . "Macro")
    (vx-special-operator . "Special operator") (vx-global-variable . "Global variable")
    (vx-constant-variable . "Constant variable") (vx-listener-variable . "Listener variable")))

(defgeneric course-le-kind-text (course kind)
  (:method (course kind)
    (declare (ignore course))
    (or (cdr (assoc kind *le-kind-texts*)) (princ-to-string kind))))

(defgeneric course-le-method-spec (course qualifiers specializers)
  (:method (course qualifiers specializers)
    (declare (ignore course))
    (append qualifiers
            (list (mapcar (lambda (s)
                            (typecase s
                              (cons s)
                              (class (class-name s))
                              (clos:eql-specializer (list 'eql (clos:eql-specializer-object s)))
                              (t s)))
                          specializers)))))

(defgeneric course-le-method-before-spec-text (course qualifiers specializers)
  (:method (course qualifiers specializers)
    (declare (ignore course qualifiers specializers))
    ""))

(defun %spec-texts (spec)
  ;; Qualifiers show as written, with their colon: "Method AREA :AROUND (CIRCLE)".
  (mapcar (lambda (item) (if (keywordp item) (prin1-to-string item) item)) spec))

(defun le-method-spec (qualifiers specializers)
  (course-le-method-spec (%current-course) qualifiers specializers))

(defun le-method-before-spec-text (qualifiers specializers)
  (course-le-method-before-spec-text (%current-course) qualifiers specializers))

(defgeneric course-le-compound-kind-text (course kind)
  (:method (course kind)
    (declare (ignore course))
    (destructuring-bind (qualifiers specializers) (rest kind)
      (format nil "Method~a~{ ~a~}" (le-method-before-spec-text qualifiers specializers)
              (%spec-texts (le-method-spec qualifiers specializers))))))

;;; Kinds

(defun %method-p (object) (typep object 'language::method))
(defun %function-p (object) (typep object 'language::function))

(defun %class-element-p (object)
  ;; A class of the taught language, or another non-built-in class named by a course symbol.
  (and (typep object 'class) (not (typep object 'built-in-class))))

(defgeneric le-kind (element))

(defmethod le-kind ((element language::function)) 'language::function)
;; A host function that a library installed under a course symbol counts as a built-in function.
(defmethod le-kind ((element function)) 'language::function)
(defmethod le-kind ((element language::message)) 'language::message)
(defmethod le-kind ((element language::method))
  (list 'language::method (method-qualifiers element) (clos:method-specializers element)))
(defmethod le-kind ((element class)) 'vx-class)
(defmethod le-kind ((element built-in-class)) 'vx-built-in-class)
(defmethod le-kind ((element vx-operator-proxy))
  (if (eq (vx-operator-kind (symbol-proxy-symbol element)) 'vx-macro) 'vx-macro 'vx-special-operator))
(defmethod le-kind ((element vx-variable-proxy))
  (let ((symbol (symbol-proxy-symbol element)))
    (cond ((%listener-variable-p symbol) 'vx-listener-variable)
          ((constantp symbol) 'vx-constant-variable)
          (t 'vx-global-variable))))

(defun le-kind-text (kind-or-element)
  "The text of a kind, or of an element's kind."
  (let ((kind (if (or (symbolp kind-or-element)
                      (and (consp kind-or-element) (eq (first kind-or-element) 'language::method)))
                  kind-or-element
                  (le-kind kind-or-element))))
    (if (consp kind)
        (course-le-compound-kind-text (%current-course) kind)
        (course-le-kind-text (%current-course) kind))))

;;; Names and titles

(defgeneric le-name (element))
(defmethod le-name ((element function))
  (let ((name (ignore-errors (nth-value 2 (function-lambda-expression element)))))
    (if (symbolp name) name nil)))
(defmethod le-name ((element generic-function)) (clos:generic-function-name element))
(defmethod le-name ((element language::method))
  (clos:generic-function-name (clos:method-generic-function element)))
(defmethod le-name ((element class)) (class-name element))
(defmethod le-name ((element vx-symbol-proxy)) (symbol-proxy-symbol element))

(defun le-name-text (element-or-symbol)
  (if (symbolp element-or-symbol)
      (%name-text element-or-symbol)
      (le-name-text (le-name element-or-symbol))))

(defgeneric course-le-title (course element)
  (:method (course element)
    (declare (ignore course))
    (format nil "~a ~a" (le-kind-text element) (le-name-text element)))
  (:method (course (element language::method))
    (declare (ignore course))
    (format nil "Method ~a~{ ~a~}" (le-name-text element)
            (%spec-texts (le-method-spec (method-qualifiers element)
                                         (clos:method-specializers element))))))

(defun le-title (element) (course-le-title (%current-course) element))

;;; Definition locations

(defun %built-in-location-error ()
  (error "Trying to set definition-location of built-in-class"))

(defgeneric %element-location (element))
(defgeneric (setf %element-location) (location element))

(defmethod %element-location ((element language::function)) (definition-location element))
(defmethod %element-location ((element language::message)) (definition-location element))
(defmethod %element-location ((element language::method)) (definition-location element))
(defmethod %element-location ((element vx-class)) (definition-location element))
(defmethod %element-location ((element class)) nil)
(defmethod %element-location ((element vx-operator-proxy))
  (get (symbol-proxy-symbol element) 'vx-operator-definition-location))
(defmethod %element-location ((element vx-variable-proxy))
  (get (symbol-proxy-symbol element) 'vx-variable-definition-location))
(defmethod %element-location ((element t)) nil)

(defmethod (setf %element-location) (location (element language::function))
  (setf (definition-location element) location))
(defmethod (setf %element-location) (location (element language::message))
  (setf (definition-location element) location))
(defmethod (setf %element-location) (location (element language::method))
  (setf (definition-location element) location))
(defmethod (setf %element-location) (location (element vx-class))
  (setf (definition-location element) location))
(defmethod (setf %element-location) (location (element class))
  (declare (ignore location))
  (%built-in-location-error))
(defmethod (setf %element-location) (location (element vx-operator-proxy))
  (setf (get (symbol-proxy-symbol element) 'vx-operator-definition-location) location))
(defmethod (setf %element-location) (location (element vx-variable-proxy))
  (setf (get (symbol-proxy-symbol element) 'vx-variable-definition-location) location))

(defun %symbol-location-holder (symbol kind)
  "What keeps the definition location of SYMBOL's element of KIND: an element, or a proxy."
  (ecase kind
    (vx-operator
     (let ((function (and (fboundp symbol) (not (macro-function symbol))
                          (not (special-operator-p symbol)) (fdefinition symbol))))
       (if (typep function '(or language::function language::message))
           function
           (make-instance 'vx-operator-proxy :symbol symbol))))
    (vx-variable (make-instance 'vx-variable-proxy :symbol symbol))
    (vx-class (find-class symbol))))

(defun le-definition-location (element-or-symbol &optional (kind 'vx-operator))
  (if (symbolp element-or-symbol)
      (%element-location (%symbol-location-holder element-or-symbol kind))
      (%element-location element-or-symbol)))

(defun (setf le-definition-location) (location element-or-symbol &optional (kind 'vx-operator))
  (if (symbolp element-or-symbol)
      (setf (%element-location (%symbol-location-holder element-or-symbol kind)) location)
      (setf (%element-location element-or-symbol) location)))

;;; Lecture, source and their texts

(defun le-lecture (element) (getf (le-definition-location element) :lecture))

(defun le-lecture-text (element)
  (let ((lecture (le-lecture element)))
    (if lecture (princ-to-string lecture) "")))

(defun le-source (element) (getf (le-definition-location element) :source))

(defun %path-source-p (source) (or (pathnamep source) (stringp source)))

(defun le-source-text (element)
  (let ((source (le-source element)))
    (cond ((%path-source-p source) (file-namestring (pathname source)))
          ((eq source :listener) "Listener")
          ((null source) "built-in")
          (t (princ-to-string source)))))

(defun le-source-pathname-type (element)
  (let ((source (le-source element)))
    (and (%path-source-p source) (pathname-type (pathname source)))))

(defun le-lisp-source-p (element)
  (let ((type (le-source-pathname-type element)))
    (and (stringp type) (string-equal type "lisp"))))

;;; Tracing state

(defun le-traceable-p (element)
  (or (%function-p element) (%method-p element)))

(defun le-traced-p (element)
  (cond ((%function-p element)
         (let ((method (first (traceablep element))))
           (and method (tracedp method) t)))
        ((%method-p element) (and (tracedp element) t))
        (t nil)))

(defun le-traced-p-text (element) (if (le-traced-p element) "Y" ""))

;;; Sort keys

(defun le-name-sort-key (element)
  (let ((name (le-name element)))
    (if (symbolp name) (symbol-name name) (princ-to-string name))))

(defun le-kind-sort-key (element) (le-kind-text element))
(defun le-lecture-sort-key (element) (le-lecture-text element))

(defun le-source-sort-key (element)
  (let ((source (le-source element)))
    (cond ((%path-source-p source) (format nil "0~a" (le-source-text element)))
          ((eq source :listener) "2")
          (t "1"))))

(defun le-traced-p-sort-key (element) (if (le-traced-p element) 0 1))

;;; Documentation and syntax

(defgeneric %element-documentation (element))
(defmethod %element-documentation ((element language::function)) (vx-documentation element))
(defmethod %element-documentation ((element language::method)) (vx-documentation element))
(defmethod %element-documentation ((element language::message)) (documentation element t))
(defmethod %element-documentation ((element class)) (documentation (class-name element) 'type))
(defmethod %element-documentation ((element vx-operator-proxy))
  (let ((symbol (symbol-proxy-symbol element)))
    (if (eq (vx-operator-kind symbol) 'vx-macro)
        (let ((expander (get symbol 'vx-macro-function)))
          (and expander (vx-documentation expander)))
        (get symbol 'vx-special-operator-documentation))))
(defmethod %element-documentation ((element vx-variable-proxy))
  (let ((symbol (symbol-proxy-symbol element)))
    (if (%listener-variable-p symbol)
        (get symbol 'listener-var-documentation)
        (get symbol 'vx-var-documentation))))
(defmethod %element-documentation ((element t)) nil)

(defun le-documentation (element-or-symbol &optional kind)
  "The documentation of an element; of a symbol, that of its element of KIND (VX-OPERATOR or
VX-VARIABLE)."
  (if (symbolp element-or-symbol)
      (let ((element (symbol-language-element element-or-symbol (or kind 'vx-operator))))
        (and element (%element-documentation element)))
      (%element-documentation element-or-symbol)))

(defun (setf le-documentation) (text symbol kind)
  (ecase kind
    (vx-variable (if (%listener-variable-p symbol)
                     (setf (get symbol 'listener-var-documentation) text)
                     (setf (get symbol 'vx-var-documentation) text)))
    (vx-operator
     (vx-operator-kind-case symbol
       (setf (get symbol 'vx-special-operator-documentation) text)
       (let ((expander (get symbol 'vx-macro-function)))
         (when expander (setf (slot-value expander 'vx-documentation) text)))
       (setf (slot-value (fdefinition symbol) 'vx-documentation) text)
       (setf (documentation (fdefinition symbol) t) text))))
  text)

;; The embedded system's DOCUMENTATION answers for elements, and for symbols with the kinds
;; VX-OPERATOR and VX-VARIABLE.
(defmethod documentation ((element vx-symbol-proxy) (doc-type (eql t)))
  (%element-documentation element))
(defmethod documentation ((symbol symbol) (doc-type (eql 'vx-operator)))
  (le-documentation symbol 'vx-operator))
(defmethod documentation ((symbol symbol) (doc-type (eql 'vx-variable)))
  (le-documentation symbol 'vx-variable))

(defun syntax-display-form (syntax)
  "SYNTAX (a call form or a lambda list) with every symbol replaced by its name, so that it prints
as the student writes it: no package prefix of the system's own parameters or lambda-list keywords."
  (cond ((and syntax (symbolp syntax)) (symbol-name syntax))
        ((consp syntax) (cons (syntax-display-form (car syntax)) (syntax-display-form (cdr syntax))))
        (t syntax)))

(defun symbol-syntax (symbol)
  (or (get symbol 'vx-syntax)
      (and (fboundp symbol)
           (cons symbol
                 (let ((function (and (not (macro-function symbol)) (fdefinition symbol))))
                   (if (typep function 'generic-function)
                       (clos:generic-function-lambda-list function)
                       ;; Asked by name, the embedded system answers a macro's own lambda list.
                       (ignore-errors (ext:function-lambda-list symbol))))))))

;;; Elements of a symbol

(defun symbol-language-element (symbol kind)
  (ecase kind
    (vx-operator
     (when (vx-operator-p symbol)
       (if (member (vx-operator-kind symbol) '(vx-special-operator vx-macro))
           (make-instance 'vx-operator-proxy :symbol symbol)
           (fdefinition symbol))))
    (vx-variable
     (when (or (boundp symbol) (%listener-variable-p symbol))
       (make-instance 'vx-variable-proxy :symbol symbol)))
    (vx-class
     (let ((class (find-class symbol nil)))
       (and (%class-element-p class) class)))
    (vx-built-in-class
     (and (vx-built-in-class-type-p symbol) (find-class (vx-type->type symbol) nil)))))

(defun le-message-methods (message)
  (remove-if-not #'%method-p (clos:generic-function-methods message)))

(defgeneric le-elements (object))
(defmethod le-elements ((symbol symbol)) (symbol-language-elements symbol))
(defmethod le-elements ((message language::message)) (cons message (le-message-methods message)))
(defmethod le-elements ((element t)) (list element))

(defun symbol-language-elements (symbol)
  (let ((own (loop for kind in '(vx-operator vx-variable vx-class vx-built-in-class)
                   for element = (symbol-language-element symbol kind)
                   when element append (le-elements element)))
        (writer (and (find-package "VX-SETF") (find-symbol (symbol-name symbol) "VX-SETF"))))
    (if (and writer (not (eq writer symbol)))
        (append own (symbol-language-elements writer))
        own)))

(defun course-language-elements (course &key file)
  (let ((elements (loop for symbol in (course-symbols course)
                        append (symbol-language-elements symbol))))
    (if file
        (remove-if-not (lambda (element) (equalp (le-source element) file)) elements)
        elements)))

;;; Undefining

(defgeneric %own-cannot-undefine-reason (element))
(defmethod %own-cannot-undefine-reason ((element function)) nil)
(defmethod %own-cannot-undefine-reason ((element language::method)) nil)
(defmethod %own-cannot-undefine-reason ((element class)) nil)
(defmethod %own-cannot-undefine-reason ((element built-in-class)) :built-in-class)
(defmethod %own-cannot-undefine-reason ((element language::message))
  (some #'le-cannot-undefine-p (le-message-methods element)))
(defmethod %own-cannot-undefine-reason ((element vx-operator-proxy))
  (if (eq (le-kind element) 'vx-macro) nil :special-operator))
(defmethod %own-cannot-undefine-reason ((element vx-variable-proxy))
  (case (le-kind element)
    (vx-listener-variable :listener-variable)
    (vx-constant-variable :constant-variable)
    (t nil)))
(defmethod %own-cannot-undefine-reason ((element t))
  (error "Unknown language element"))

(defun le-cannot-undefine-p (element)
  "Nil when ELEMENT can be undefined, else the reason."
  (or (%own-cannot-undefine-reason element)
      (let ((source (le-source element)))
        (cond ((eq source :listener) nil)
              ((null source) :built-in)
              ((le-lisp-source-p element) nil)
              (t :library)))))

(defun le-can-undefine-p (element) (not (le-cannot-undefine-p element)))

(defun le-undefine-error (element)
  (let ((reason (le-cannot-undefine-p element)))
    (case reason
      ((nil) nil)
      (:built-in (vx-error "Cannot undefine built-in ~a. " (le-title element)))
      (:library (vx-error "Cannot undefine ~a because it is defined in a library. " (le-title element)))
      (t (vx-error "Cannot undefine ~a. " (le-title element))))))

(defun %read-only-source-p (source)
  (and (%path-source-p source)
       (fboundp 'source-file-read-only-p)
       (ignore-errors (funcall 'source-file-read-only-p (namestring source)))))

(defun le-undefine-warn (element)
  (unless (%read-only-source-p (getf *definition-location* :source))
    (let ((source (le-source element)))
      (when (%read-only-source-p source)
        (%vx-warn "Undefining ~a defined in read-only source file ~s. "
                  (le-title element) (file-namestring (pathname source)))))))

(defun %note-undefined-source (source)
  (course-source-undefine *current-course* source))

(defgeneric %undefine-by-kind (element))

(defmethod %undefine-by-kind ((element function))
  (fmakunbound (le-name element)))

(defun %undefine-message-itself (message)
  (let ((name (le-name message)))
    (when (and (fboundp name) (eq (fdefinition name) message))
      (fmakunbound name))
    (%note-undefined-source (le-source message))))

(defmethod %undefine-by-kind ((element language::method))
  (let ((message (clos:method-generic-function element)))
    (when message
      (remove-method message element)
      (unless (clos:generic-function-methods message)
        (%undefine-message-itself message)))))

(defmethod %undefine-by-kind ((element class))
  (undefine-vx-slot-accessors element)
  (setf (find-class (class-name element)) nil))

(defmethod %undefine-by-kind ((element vx-operator-proxy))
  (let ((symbol (symbol-proxy-symbol element)))
    (fmakunbound symbol)
    (remprop symbol 'vx-macro-function)
    (remprop symbol 'vx-syntax)
    (remprop symbol 'vx-operator-definition-location)))

(defmethod %undefine-by-kind ((element vx-variable-proxy))
  (makunbound (symbol-proxy-symbol element)))

(defun %replacing-own-definition-p (element)
  ;; A definition evaluated from the source that made ELEMENT replaces it: a library may redefine
  ;; its own classes and functions, which the Undefine command may not remove.
  (let ((current (getf *definition-location* :source)))
    (and current (equalp current (le-source element)))))

(defgeneric le-undefine (element))

(defmethod le-undefine ((element t))
  (unless (%replacing-own-definition-p element)
    (le-undefine-error element))
  (le-undefine-warn element)
  ;; The source is read first: undefining a method may take its message with it.
  (let ((source (le-source element)))
    (%undefine-by-kind element)
    (%note-undefined-source source))
  t)

(defmethod le-undefine ((message language::message))
  (let ((methods (le-message-methods message)))
    (let ((refused (find-if (lambda (method)
                              (and (le-cannot-undefine-p method)
                                   (not (%replacing-own-definition-p method))))
                            methods)))
      (when refused
        (le-undefine-error refused)))
    (if methods
        (dolist (method methods) (le-undefine method))
        (%undefine-message-itself message))
    t))

(defun le-undefine-as (symbol kind)
  "Undefines SYMBOL's element of KIND, if it has one."
  (cond ((member kind '(vx-operator vx-variable))
         (let ((element (symbol-language-element symbol kind)))
           (when element (le-undefine element))))
        ((and (consp kind) (eq (first kind) 'language::method))
         (destructuring-bind (qualifiers specializers) (rest kind)
           (let ((message (symbol-language-element symbol 'vx-operator)))
             (when (and (vx-message-p message)
                        (= (length (required-parameters (clos:generic-function-lambda-list message)))
                           (length specializers)))
               (let ((method (find-method message qualifiers specializers nil)))
                 (when method (le-undefine method)))))))
        (t nil)))

(defun le-undefine-as-with-warning (symbol kind new-kind)
  (let ((old (symbol-language-element symbol kind)))
    (when old
      (let ((title (le-title old))
            (old-kind (le-kind old)))
        (le-undefine-as symbol kind)
        (cond ((vx-message-p old)
               (%vx-warn "All previously defined methods for ~a were undefined. " title))
              ((not (equal old-kind new-kind))
               (%vx-warn "Previously defined ~a was undefined. " title)))))))
