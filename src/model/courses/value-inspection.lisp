;;; The value inspector's views of an object: which views an object has, the rows (name value) of
;;; a view, and their texts printed as the current course prints. Returned as plain Lisp data.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*vi-top-level* vi-unbound-slot vi-views vi-rows vi-top-level-p vi-put-to-listener)
          "MODEL"))

(defvar *vi-top-level* (make-symbol "TOP-LEVEL")
  "The inspected object that stands for the course's variables.")

(defclass vi-unbound-slot () ()
  (:documentation "The value shown for an unbound slot."))

(defmethod print-object ((object vi-unbound-slot) stream)
  (write-string "unbound" stream))

(defun vi-top-level-p (object) (eq object *vi-top-level*))

(defgeneric vi-view-as-options (object)
  (:documentation "The views of OBJECT, the default first."))

(defmethod vi-view-as-options ((object t)) (list (class-name (class-of object))))
(defmethod vi-view-as-options ((object null)) (list 'symbol))
(defmethod vi-view-as-options ((object symbol))
  (if (vi-top-level-p object)
      (list 'listener-variables 'global-variables 'constant-variables)
      (list 'symbol)))
(defmethod vi-view-as-options ((object cons))
  ;; A circular list is no list to walk (LAST would never return): it is seen as a cons.
  (let ((proper (ignore-errors (list-length object))))
    (cond ((and proper (utils::plistp object)) (list 'cons 'list 'plist))
          (proper (list 'cons 'list))
          (t (list 'cons)))))

(defparameter +vi-most-rows+ 10000
  "The most elements of a list shown as rows; a longer list ends in one row that says so.")
(defmethod vi-view-as-options ((object number)) (list 'number))
(defmethod vi-view-as-options ((object string)) (list 'string))
(defmethod vi-view-as-options ((object vx-object))
  (or (vx-inspectable-class-precedence-list (class-of object)) (list (class-of object))))
(defmethod vi-view-as-options ((object vi-unbound-slot)) (list (make-instance 'vi-unbound-slot)))

(defun %vi-sorted (items)
  (sort items #'string-lessp :key (lambda (item) (%vi-print (first item) nil))))

(defun %vi-variables (predicate value)
  (let ((symbols (if *current-course* (course-symbols *current-course*) '())))
    (%vi-sorted (loop for symbol in symbols
                      when (funcall predicate symbol)
                        collect (list symbol (funcall value symbol))))))

(defgeneric vi-generate-items (object view)
  (:documentation "The rows (name value) of OBJECT under VIEW."))

(defmethod vi-generate-items ((object t) view)
  (declare (ignore view))
  '())

(defmethod vi-generate-items ((object symbol) view)
  (cond ((not (vi-top-level-p object))
         (if (boundp object)
             (list (list 'name (symbol-name object)) (list "Global Value" (symbol-value object)))
             (list (list 'name (symbol-name object)))))
        ((eq view 'listener-variables)
         (%vi-variables #'vx-listener-variable-p (lambda (s) (listener-var-value s t))))
        ((eq view 'global-variables)
         (%vi-variables (lambda (s) (and (boundp s) (not (constantp s)) (not (vx-listener-variable-p s))))
                        #'symbol-value))
        (t (%vi-variables (lambda (s) (and (boundp s) (constantp s) (not (keywordp s))
                                           (not (member s '(nil t)))))
                          #'symbol-value))))

(defmethod vi-generate-items ((object cons) view)
  (case view
    (list (loop for rest on object for i from 0
                when (>= i +vi-most-rows+)
                  collect (list "..." (format nil "~:d more elements" (- (length object) i))) and do (loop-finish)
                collect (list i (car rest))))
    (plist (loop for (key value) on object by #'cddr for i from 0 below +vi-most-rows+ collect (list key value)))
    (t (list (list 'car (car object)) (list 'cdr (cdr object))))))

(defmethod vi-generate-items ((object vx-object) view)
  (if (typep view 'class)
      (%vi-sorted (loop for slot in (clos:class-direct-slots view)
                        for name = (clos:slot-definition-name slot)
                        collect (list name (if (slot-boundp object name)
                                               (slot-value object name)
                                               (make-instance 'vi-unbound-slot)))))
      '()))

(defun %vi-view-text (view)
  (cond ((typep view 'vi-unbound-slot) "Unbound")
        ((typep view 'class) (princ-to-string (class-name view)))
        ((symbolp view)
         (format nil "~{~:(~a~)~^ ~}" (%split-at-hyphens (symbol-name view))))
        (t (%vi-print view nil))))

(defun %split-at-hyphens (text)
  (loop with start = 0
        for end = (position #\- text :start start)
        collect (subseq text start end)
        while end do (setf start (1+ end))))

(defun %vi-print (object readably)
  ;; As the listener prints: cut off after its limit, so that a value whose printed form is
  ;; enormous (parts shared many times over) never holds the window up.
  (with-current-course-package
    (with-course-print-variables *current-course*
      (%element-text object readably))))

(defun vi-views (object)
  "(top-level-p ((view text) ...)) of OBJECT, the default view first."
  (list (vi-top-level-p object)
        (mapcar (lambda (view) (list view (%vi-view-text view))) (vi-view-as-options object))))

(defun vi-rows (object view)
  "The rows of OBJECT under VIEW: (name-text value-text value)."
  (mapcar (lambda (item)
            (destructuring-bind (name value) item
              (list (if (stringp name) name (%vi-print name nil)) (%vi-print value t) value)))
          (vi-generate-items object view)))

(defun vi-put-to-listener (value)
  "Makes VALUE the listener's last value (*, ** and *** shift) and returns its text."
  (update-repl-variables *current-course* nil (list value))
  (%vi-print value t))
