;;; Classes of the taught language: the metaclass VX-CLASS, slots whose accessor options become
;;; taught-language methods, the VX-SETF names of writers and the built-in class translations.
(in-package "MODEL")

(defclass vx-direct-slot-definition (clos:standard-direct-slot-definition)
  ((vx-readers :initarg :vx-reader :initform '() :reader slot-definition-vx-readers)
   (vx-setters :initarg :vx-setter :initform '() :reader slot-definition-vx-setters)
   (vx-writers :initarg :vx-writer :initform '() :reader slot-definition-vx-writers)))

(defclass vx-class (standard-class)
  ((definition-location :initform *definition-location* :accessor definition-location)))

(defun %option-lecture (lecture)
  ;; As a class option, (:LECTURE n) arrives as the list (n).
  (if (consp lecture) (first lecture) lecture))

(defmethod initialize-instance :after ((class vx-class) &key lecture)
  (setf (definition-location class)
        (add-lecture (definition-location class) (%option-lecture lecture))))

(defmethod reinitialize-instance :after ((class vx-class) &key lecture)
  (setf (definition-location class)
        (add-lecture *definition-location* (%option-lecture lecture))))

(defmethod clos:validate-superclass ((class vx-class) (superclass standard-class)) t)
(defmethod clos:validate-superclass ((class standard-class) (superclass vx-class)) t)

(defmethod clos:direct-slot-definition-class ((class vx-class) &rest initargs)
  (declare (ignore initargs))
  (find-class 'vx-direct-slot-definition))

(defclass vx-object () ()
  (:documentation "The root of a course's classes of taught objects."))

;; Taught objects print with their class as the student names it, not with the host's package.
(defmethod print-object ((object vx-object) stream)
  (print-unreadable-object (object stream :identity t)
    (princ (class-name (class-of object)) stream)))

(defgeneric course-vx-class-precedence-list (course class)
  (:method (course class)
    (declare (ignore course))
    (clos:class-precedence-list class)))

(defgeneric course-vx-inspectable-class-precedence-list (course class)
  (:method (course class)
    (declare (ignore course))
    (let ((root (find-class 'vx-object)))
      (loop for c in (clos:class-precedence-list class)
            until (eq c root) collect c))))

(defun vx-class-precedence-list (class)
  (course-vx-class-precedence-list (%current-course) class))

(defun vx-inspectable-class-precedence-list (class)
  (course-vx-inspectable-class-precedence-list (%current-course) class))

;;; Writer names.

(defun to-setf-symbol (symbol)
  (intern (symbol-name symbol) "VX-SETF"))

(defun setf-symbol-to-function-name (name)
  "A VX-SETF symbol as (SETF s) in the course's namespace; any other name unchanged."
  (if (and (symbolp name) (eq (symbol-package name) (find-package "VX-SETF")))
      (let ((package (%course-package)))
        (list (intern "SETF" package) (intern (symbol-name name) package)))
      name))

;;; Built-in class translations.

(defvar *built-in-classes-translations* '()
  "Pairs (taught-language symbol . name of a built-in class), filled by a course.")

(defun vx-type->type (symbol)
  (let ((pair (assoc symbol *built-in-classes-translations*)))
    (if pair (cdr pair) symbol)))

(defun type->vx-type (name)
  (let ((pair (rassoc name *built-in-classes-translations*)))
    (if pair (car pair) name)))

(defun vx-built-in-class-type-p (symbol)
  (and (assoc symbol *built-in-classes-translations*) t))

(defun vx-class-p (symbol)
  (and (symbolp symbol) (find-class symbol nil)))

;;; Slot specifiers.

(defun plistp (list)
  (and (listp list)
       (handler-case (evenp (list-length list)) (type-error () nil))
       (loop for key in list by #'cddr always (symbolp key))))

(defgeneric course-valid-slot-specifier-keywords (course)
  (:method (course)
    (declare (ignore course))
    '(:initform :initarg :reader :setter :accessor :property)))

(defgeneric property-setter-name (course name)
  (:method (course name)
    (declare (ignore course))
    (intern (concatenate 'string "SET-" (symbol-name name)) (%course-package))))

(defgeneric course-translate-slot-spec (course key value)
  (:method (course key value)
    (flet ((check (text)
             (unless (symbolp value) (vx-error text value))))
      (case key
        (:reader (check "Invalid form of slot reader: ~s. ")
         (list :vx-reader value))
        (:setter (check "Invalid form of slot setter: ~s. ")
         (list :vx-setter value))
        (:accessor (check "Invalid form of slot accessor: ~s. ")
         (list :vx-reader value :vx-writer (to-setf-symbol value)))
        (:property (check "Invalid form of slot property: ~s. ")
         (list :vx-reader value :vx-setter (property-setter-name course value)))
        (t (list key value))))))

(defun translate-slot-spec (key value)
  (course-translate-slot-spec (%current-course) key value))

(defun merge-repeated-vx-accessor-props (properties)
  "Repeated :VX-READER, :VX-SETTER and :VX-WRITER entries merged into the first of each key,
whose value becomes the list of all their names in order."
  (let ((result '()))
    (loop for (key value) on properties by #'cddr
          do (if (member key '(:vx-reader :vx-setter :vx-writer))
                 (let ((names (if (listp value) value (list value)))
                       (entry (loop for tail on result by #'cddr
                                    when (eq (first tail) key) return tail)))
                   (if entry
                       (setf (second entry) (append (second entry) names))
                       (setf result (append result (list key names)))))
                 (setf result (append result (list key value)))))
    result))

(defgeneric course-check-and-translate-slot-specifier (course specifier)
  (:method (course specifier)
    (cond ((symbolp specifier) specifier)
          ((consp specifier)
           (let ((properties (rest specifier))
                 (valid (course-valid-slot-specifier-keywords course)))
             (unless (plistp properties)
               (vx-error "Invalid form of slot specification: ~s. " specifier))
             (loop for key in properties by #'cddr
                   unless (member key valid)
                     do (vx-error "Invalid property ~s in slot spec ~s. " key specifier))
             (cons (first specifier)
                   (merge-repeated-vx-accessor-props
                    (loop for (key value) on properties by #'cddr
                          append (course-translate-slot-spec course key value))))))
          (t (vx-error "Slot specifier should be a symbol or list. Given: ~s." specifier)))))

(defun check-and-translate-slot-specifier (specifier)
  (course-check-and-translate-slot-specifier (%current-course) specifier))

(defun check-and-translate-slot-specifiers (specifiers)
  (mapcar #'check-and-translate-slot-specifier specifiers))

;;; Accessor methods.

(defun vx-slot-accessor-names (slot kind)
  (let ((names (ecase kind
                 (:reader (slot-definition-vx-readers slot))
                 (:setter (slot-definition-vx-setters slot))
                 (:writer (slot-definition-vx-writers slot)))))
    (if (listp names) names (list names))))

(defun map-vx-slot-accessors (class function)
  (dolist (slot (clos:class-direct-slots class))
    (when (typep slot 'vx-direct-slot-definition)
      (dolist (kind '(:reader :setter :writer))
        (dolist (name (vx-slot-accessor-names slot kind))
          (funcall function name kind (clos:slot-definition-name slot)))))))

(defun slot-location-record (class slot-name)
  "Where SLOT-NAME lies in the instances of CLASS as it is defined now: a vector of the class,
its slot list, where the class keeps that list, and the slot's place; nil for a slot of the
class itself or no such slot. The object system's own path for instances of a class of
VX-CLASS is slow; a record lets a reader go straight to the place."
  (let ((slot (find slot-name (clos:class-slots class) :key #'clos:slot-definition-name))
        (slots-slot (find 'clos::slots (clos:class-slots (class-of class))
                          :key #'clos:slot-definition-name)))
    (when (and slot slots-slot (eq (clos:slot-definition-allocation slot) :instance))
      (vector class (clos:class-slots class) (clos:slot-definition-location slots-slot)
              (clos:slot-definition-location slot)))))

(declaim (inline slot-location-record-fits-p))
(defun slot-location-record-fits-p (record object)
  "True when RECORD tells where the slot lies in OBJECT: OBJECT is of the record's class, up to
date, and the class has not been redefined (its own or a superclass's slots changed) since."
  (let ((class (svref record 0)))
    (and (eq (class-of object) class)
         (not (si:instance-obsolete-p object))
         (eq (clos:standard-instance-access class (svref record 2)) (svref record 1)))))

(declaim (inline slot-at-record))
(defun slot-at-record (object record slot-name)
  "The slot of OBJECT at the place RECORD gives; an unbound one as SLOT-VALUE reports it."
  (let ((value (clos:standard-instance-access object (svref record 3))))
    (if (si:sl-boundp value) value (slot-value object slot-name))))

(defun read-vx-slot (object slot-name cache)
  "SLOT-NAME of OBJECT, as SLOT-VALUE reads it. CACHE (a vector of one) keeps the location record
of the class last read (see SLOT-LOCATION-RECORD)."
  (let ((record (svref cache 0)))
    (if (and record (slot-location-record-fits-p record object))
        (slot-at-record object record slot-name)
        (prog1 (slot-value object slot-name)
          (setf (svref cache 0) (slot-location-record (class-of object) slot-name))))))

(defun vx-accessor-method-parts (kind class slot-name)
  "Four values: the method's lambda list, its body, its specializers and the ensure operation."
  (let* ((name (class-name class))
         (package (or (symbol-package name) *package*))
         (obj (intern "OBJ" package))
         (val (intern "VAL" package))
         (any (find-class t)))
    (ecase kind
      (:reader (values `((,obj ,name)) `(read-vx-slot ,obj ',slot-name (load-time-value (vector nil)))
                       (list class) 'ensure-reader-gf))
      (:setter (values `((,obj ,name) ,val) `(progn (setf (slot-value ,obj ',slot-name) ,val) ,obj)
                       (list class any) 'ensure-setter-gf))
      (:writer (values `(,val (,obj ,name)) `(setf (slot-value ,obj ',slot-name) ,val)
                       (list any class) 'ensure-writer-gf)))))

(defun method-lambda-list-congruent-p (gf-lambda-list method-lambda-list)
  (multiple-value-bind (gr go grest gkeys gallow) (%lambda-list-shape gf-lambda-list)
    (declare (ignore gallow))
    (multiple-value-bind (mr mo mrest mkeys mallow) (%lambda-list-shape method-lambda-list)
      (let ((g-rest-or-key (or grest (listp gkeys)))
            (m-rest-or-key (or mrest (listp mkeys))))
        (and (= gr mr) (= go mo)
             (eq g-rest-or-key m-rest-or-key)
             (or (not (listp gkeys))
                 mallow
                 (and mrest (not (listp mkeys)))
                 (and (listp mkeys) (subsetp gkeys mkeys))))))))

(defun %undefine-message (message)
  (le-undefine message))

(defun %undefine-operator-with-warning (name)
  ;; A name that held an operator of another kind loses it, with a warning.
  (le-undefine-as-with-warning name 'vx-operator 'language::message))

(defun delete-gf-if-needed (name lambda-list)
  (let ((definition (and (fboundp name) (not (macro-function name)) (fdefinition name))))
    (if (typep definition 'language::message)
        (unless (method-lambda-list-congruent-p
                 (clos:generic-function-lambda-list definition) lambda-list)
          (%undefine-message definition)
          (%vx-warn "All previously defined methods for ~a ~a were undefined. "
                    (%kind-text definition) (%name-text name)))
        (%undefine-operator-with-warning name))))

(defun %ensure-accessor-gf (name lambda-list)
  (delete-gf-if-needed name lambda-list)
  (ensure-message name lambda-list))

(defun %accessor-parameters (name &rest parameter-names)
  ;; The parameters are shown to students: name them in the accessor's own namespace.
  (let ((package (or (symbol-package name) *package*)))
    (when (eq package (find-package "VX-SETF")) (setf package (%course-package)))
    (mapcar (lambda (p) (intern p package)) parameter-names)))

(defun ensure-reader-gf (name) (%ensure-accessor-gf name (%accessor-parameters name "OBJ")))
(defun ensure-setter-gf (name) (%ensure-accessor-gf name (%accessor-parameters name "OBJ" "VAL")))
(defun ensure-writer-gf (name) (%ensure-accessor-gf name (%accessor-parameters name "VAL" "OBJ")))

(defun %undefine-accessor-method (name specializers)
  (le-undefine-as name (list 'language::method '() specializers)))

(defun undefine-vx-slot-accessors (class)
  (when (typep class 'vx-class)
    (map-vx-slot-accessors
     class
     (lambda (name kind slot-name)
       (%undefine-accessor-method name (nth-value 2 (vx-accessor-method-parts kind class slot-name)))))))

(defun define-vx-slot-accessors (class)
  (map-vx-slot-accessors
   class
   (lambda (name kind slot-name)
     (multiple-value-bind (lambda-list body specializers ensure)
         (vx-accessor-method-parts kind class slot-name)
       (declare (ignore specializers))
       (funcall ensure name)
       (funcall (compile nil `(lambda () (defvxmethod ,name ,lambda-list ,body))))
       (when (eq kind :reader)
         (mark-slot-reader (fdefinition name) class slot-name))))))

(defmacro defvxclass (class-name superclasses slot-specifiers &rest class-options)
  "Defines a class of the taught language with its accessor methods."
  `(progn
     (undefine-vx-slot-accessors (find-class ',class-name nil))
     (defclass ,class-name ,superclasses ,slot-specifiers
       (:metaclass vx-class)
       ,@class-options)
     (define-vx-slot-accessors (find-class ',class-name))
     ',class-name))
