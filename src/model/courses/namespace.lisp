;;; The course package: one namespace per course, made anew at each load, using only LANGUAGE;
;;; torn down for real when the course goes. The scoped forms that make a course's package,
;;; readtable and print settings current.
(in-package "MODEL")

;;; Course operations this file relies on. The course record defines them as slot readers; they
;;; are declared here only when the course code is not (yet) loaded, so either order works.
(eval-when (:compile-toplevel :load-toplevel :execute)
  (macrolet ((declare-course-operations (&rest specs)
               `(progn
                  ,@(loop for (name lambda-list) in specs
                          collect `(unless (fboundp ',name)
                                     (defgeneric ,name ,lambda-list))))))
    (declare-course-operations
     (course-name (course))
     (course-year (course))
     (course-dependency-courses (course))
     (course-languages (course))
     ((setf course-languages) (languages course))
     (course-print-variables (course))
     ((setf course-print-variables) (variables course))
     (course-print-values (course))
     ((setf course-print-values) (print-values course)))))

;;; Packages made for courses

(defvar *course-packages* (make-hash-table :test 'eq)
  "Every package this system made for a course and has not deleted yet. No other package is
ever deleted as a course package.")

(defvar *course-teardown-hooks* '()
  "Functions of one argument, a course package about to be deleted, that remove what their
subsystem keeps about the package's symbols.")

(defvar *course-load-resets* '()
  "(symbol . function) pairs: before a course's packages are made, each symbol is set to the
value of its function, so tables that course libraries fill start empty at each load.")

(defun register-course-table (symbol initial-value-function)
  "Resets the global SYMBOL to the value of INITIAL-VALUE-FUNCTION at each course load."
  (setf *course-load-resets*
        (cons (cons symbol initial-value-function)
              (remove symbol *course-load-resets* :key #'car)))
  symbol)

(defmacro define-course-table (name initial-value &optional documentation)
  "Defines a global that course libraries fill; it is reset to INITIAL-VALUE at each course load."
  `(progn
     (defvar ,name ,initial-value ,@(and documentation (list documentation)))
     (register-course-table ',name (lambda () ,initial-value))))

;; Tables of earlier modules that course libraries fill with course symbols.
(register-course-table '*built-in-classes-translations* (lambda () '()))

(defun reset-course-tables ()
  (loop for (symbol . initial) in *course-load-resets*
        do (setf (symbol-value symbol) (funcall initial))))

(defmethod course-package (course) (find-package (course-name course)))

(defun course-package-p (package)
  "True for a package this system made for a course."
  (and (packagep package) (gethash package *course-packages*) t))

;;; Tearing a package down

(defparameter +system-property-indicators+
  ;; Definitions the embedded system keeps outside the symbol, as system properties keyed by
  ;; these indicators: symbol macros, setf expanders, types, structures, compiler macros.
  (loop for (package name) in '(("SI" "SYMBOL-MACRO") ("SI" "SETF-METHOD") ("SI" "SETF-UPDATE-FN")
                                ("SI" "SETF-LAMBDA") ("SI" "DEFTYPE-DEFINITION") ("SI" "DEFTYPE-FORM")
                                ("SI" "DEFSTRUCT-FORM") ("SI" "IS-A-STRUCTURE")
                                ("SI" "STRUCTURE-CONSTRUCTORS") ("SI" "STRUCTURE-INCLUDE")
                                ("SI" "STRUCTURE-NAMED") ("SI" "STRUCTURE-OFFSET") ("SI" "STRUCTURE-TYPE")
                                ("SI" "STRUCTURE-PRINT-FUNCTION") ("SI" "STRUCTURE-SLOT-DESCRIPTIONS")
                                ("COMMON-LISP" "COMPILER-MACRO"))
        for symbol = (and (find-package package) (find-symbol name package))
        when symbol collect symbol))

(defun %remove-methods-on-class (class)
  "Removes every method specialised on CLASS from every generic function, built-in ones included."
  (dolist (method (copy-list (clos:specializer-direct-methods class)))
    (let ((gf (clos:method-generic-function method)))
      (when gf (remove-method gf method)))))

(defun %forget-class (class)
  (%remove-methods-on-class class)
  (dolist (super (clos:class-direct-superclasses class))
    (ignore-errors (clos:remove-direct-subclass super class)))
  (dolist (sub (copy-list (clos:class-direct-subclasses class)))
    (ignore-errors (clos:remove-direct-subclass class sub))))

(defun %forget-function (name)
  (when (and (ignore-errors (fboundp name)) (not (and (symbolp name) (special-operator-p name))))
    (let ((function (fdefinition name)))
      (when (typep function 'generic-function)
        ;; Methods are also listed by their specialisers (built-in classes too): remove them.
        (dolist (method (copy-list (clos:generic-function-methods function)))
          (remove-method function method))))
    (fmakunbound name)))

(defun %forget-symbol (symbol)
  (%forget-function symbol)
  (%forget-function (list 'setf symbol))
  (let ((class (find-class symbol nil)))
    (when class
      (%forget-class class)
      (setf (find-class symbol) nil)))
  ;; A constant keeps its value: it cannot be unbound, and the symbol goes with the package.
  (when (and (boundp symbol) (not (constantp symbol))) (makunbound symbol))
  (setf (symbol-plist symbol) nil)
  (dolist (indicator +system-property-indicators+)
    (si:rem-sysprop symbol indicator))
  (ignore-errors (si:clear-compiler-properties symbol))
  (dolist (pool ext:*documentation-pool*)
    (when (hash-table-p pool) (remhash symbol pool))))

(defun %forget-emptied-writers (symbols)
  ;; Slot writers are named in VX-SETF, shared by all courses: a writer that lost its last method
  ;; with the course's classes is removed; one that other courses still use stays.
  (let ((writers (find-package "VX-SETF")))
    (when writers
      (dolist (symbol symbols)
        (let ((writer (find-symbol (symbol-name symbol) writers)))
          (when (and writer (fboundp writer))
            (let ((function (fdefinition writer)))
              (when (and (typep function 'generic-function)
                         (null (clos:generic-function-methods function)))
                (fmakunbound writer)
                (setf (symbol-plist writer) nil)))))))))

(defun delete-course-package (package)
  "Deletes a package made for a course, with every definition made on its own symbols."
  (unless (course-package-p package)
    (error "~a is not a course package and cannot be deleted. " (package-name package)))
  (dolist (hook *course-teardown-hooks*)
    (funcall hook package))
  (let ((own '()))
    (do-symbols (symbol package)
      (when (eq (symbol-package symbol) package) (pushnew symbol own)))
    (mapc #'%forget-symbol own)
    (%forget-emptied-writers own)
    (remhash package *course-packages*)
    (delete-package package)
    (dolist (symbol own)
      ;; Symbols that another package imported keep no home in this one.
      (when (eq (symbol-package symbol) package)
        (ignore-errors (unintern symbol package)))))
  t)

(defun %make-course-package (course)
  (let* ((name (course-name course))
         (existing (find-package name)))
    (when existing
      (if (course-package-p existing)
          (delete-course-package existing)
          (error "The course name ~a is the name of a system namespace. " name)))
    (let ((package (make-package name :use '("LANGUAGE"))))
      (setf (gethash package *course-packages*) t)
      package)))

(defun make-course-packages (course)
  "Makes empty packages for COURSE and, first, for all its dependency courses."
  (reset-course-tables)
  (reset-precompiler-extensions)
  (labels ((make (c)
             (mapc #'make (course-dependency-courses c))
             (%make-course-package c)))
    (make course))
  (course-package course))

(defmethod course-symbols (course)
  (let ((package (course-package course)) (symbols '()))
    (when package
      (do-symbols (s package) (pushnew s symbols)))
    symbols))

;;; Print settings

(defun set-course-print-variables (course variables print-values)
  "Sets the variables and values bound while the course's values and messages are printed."
  (unless (= (length variables) (length print-values))
    (vx-error "Print variables ~s and values ~s differ in length. " variables print-values))
  (setf (course-print-variables course) variables
        (course-print-values course) print-values))

;;; Scoped forms

(defun %course-package-or-error (course)
  (or (course-package course)
      (vx-error "The course ~a has no package. " (course-name course))))

(defmacro with-course-package (course &body body)
  "BODY with the course's package and main readtable current."
  (unless body
    (warn "Empty body in with-course-package "))
  (let ((c (gensym "COURSE")))
    `(let* ((,c ,course)
            (*package* (%course-package-or-error ,c))
            (*readtable* (course-readtable ,c)))
       ,@body)))

(defmacro with-current-course-package (&body body)
  `(with-course-package *current-course* ,@body))

(defmacro with-language ((language-name &optional (course '*current-course*)) &body body)
  "BODY with the course's package and the readtable of its language LANGUAGE-NAME current."
  (let ((c (gensym "COURSE")) (name (gensym "NAME")))
    `(let* ((,c ,course)
            (,name ,language-name)
            (*package* (%course-package-or-error ,c))
            (*readtable* (language-readtable (course-find-language ,c ,name))))
       ,@body)))

(defmacro with-course-print-variables (course &body body)
  "BODY with each of the course's print variables bound to its print value."
  (let ((c (gensym "COURSE")))
    `(let ((,c ,course))
       (progv (course-print-variables ,c) (course-print-values ,c)
         ,@body))))
