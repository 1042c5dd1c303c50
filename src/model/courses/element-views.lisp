;;; What the windows show of the current course's language elements: the browser's rows, the
;;; details text as pieces with their faces, the commands on elements, and the indentation of the
;;; course's forms. Everything is returned as plain Lisp data (strings, integers, lists) that
;;; the model facade reads; elements travel as opaque handles.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(lev-course-elements lev-symbol-elements lev-element-rows lev-details-pieces
            lev-trace-elements lev-undefine-elements lev-element-source lev-definition-in-text
            lev-indentation-rules)
          "MODEL"))

(defun %lev-course-symbol (name)
  "The symbol of the course package named NAME, as the course's reader would read it; never interns."
  (let ((package (and *current-course* (course-package *current-course*))))
    (and package (stringp name) (plusp (length name))
         (multiple-value-bind (symbol status) (find-symbol name package)
           (if status
               symbol
               (multiple-value-bind (symbol status) (find-symbol (string-upcase name) package)
                 (and status symbol)))))))

(defun lev-course-elements ()
  "Every language element of the current course's package (the browser's list)."
  (if *current-course* (course-language-elements *current-course*) '()))

(defun lev-symbol-elements (name)
  "The language elements of the symbol NAME of the course package; none when it is not accessible."
  (let ((symbol (%lev-course-symbol name)))
    (and symbol (symbol-language-elements symbol))))

(defun %lev-qualified-name (name)
  (if (symbolp name)
      (let ((package (symbol-package name)))
        (concatenate 'string (if package (package-name package) "#") ":" (symbol-name name)))
      (princ-to-string name)))

(defun %lev-key (element title)
  ;; Equal elements (LE-EQUAL-P) get equal keys: a proxy by its class and symbol, anything else by
  ;; its title and package-qualified name.
  (if (vx-symbol-proxy-p element)
      (concatenate 'string (symbol-name (class-name (class-of element))) " "
                   (%lev-qualified-name (symbol-proxy-symbol element)))
      (concatenate 'string title " " (%lev-qualified-name (le-name element)))))

(defun %lev-row (element)
  (let ((title (le-title element))
        (traced (le-traced-p element))
        (kind (le-kind-text element))
        (lecture (le-lecture-text element)))
    (list element (%lev-key element title)
          (if traced "Y" "") (princ-to-string (le-name-text element)) kind lecture (le-source-text element)
          (if traced 0 1) (le-name-sort-key element) kind lecture (le-source-sort-key element)
          (and (le-lisp-source-p element) t) (and (numberp (le-lecture element)) t)
          (and (le-traceable-p element) t) (and traced t)
          (and (le-can-undefine-p element) t) title)))

(defun lev-element-rows (elements)
  "One row per element: (element key traced name kind lecture source, their five sort keys,
lisp-source-p lecture-p traceable-p traced-p can-undefine-p title)."
  (with-current-course-package
    (mapcar #'%lev-row elements)))

;;; The details text

(defvar *lev-pieces*)

(defun %piece (text &optional face)
  (push (list (if (stringp text) text (princ-to-string text)) face) *lev-pieces*))

(defun %course-princ (object)
  (with-current-course-package (%element-text object nil)))

(defun %course-prin1 (object)
  (with-current-course-package (%element-text object t)))

(defun %lev-doc-type (element)
  (typecase element
    (language::method (values "Method" :function-doc))
    (language::message (values "Message" :function-doc))
    (function (values "Function" :function-doc))
    (built-in-class (values "Built-in class" :class-doc))
    (class (values "Class" :class-doc))
    (vx-variable-proxy
     (values (ecase (le-kind element)
               (vx-listener-variable "Listener Variable")
               (vx-global-variable "Global Variable")
               (vx-constant-variable "Constant Variable"))
             :variable-doc))
    (vx-operator-proxy
     (let ((symbol (symbol-proxy-symbol element)))
       (unless (fboundp symbol) (vx-error "Symbol ~s is not an operator. " symbol))
       (values (if (and (macro-function symbol) (get symbol 'vx-macro-function)) "Macro" "Special Operator")
               :special-op-doc)))
    (t (values (le-kind-text element) :base))))

(defun %lev-title (element)
  (multiple-value-bind (word face) (%lev-doc-type element)
    (%piece word face))
  (%piece " ")
  (%piece (%course-princ (le-name-text element)) :base)
  (%piece " ")
  (when (typep element 'language::method)
    (let ((qualifiers (method-qualifiers element))
          (specializers (clos:method-specializers element)))
      (%piece (le-method-before-spec-text qualifiers specializers) :function-doc)
      (%piece (format nil "~{ ~a~}" (with-current-course-package
                                      (mapcar #'princ-to-string
                                              (%spec-texts (le-method-spec qualifiers specializers)))))
              :base)))
  (%piece (string #\Newline)))

(defun %lev-location (element)
  (when (le-source element) (%piece "defined in " :base))
  (%piece (le-source-text element) :base)
  (when (le-lecture element) (%piece (format nil ", lecture ~a" (le-lecture element)) :base))
  (%piece (string #\Newline)))

(defun %lev-section (title)
  (%piece (string #\Newline))
  (%piece title :section-title))

(defun %lev-class-precedence-text (class)
  (let ((classes (ignore-errors (vx-class-precedence-list class))))
    (if classes (%course-princ (mapcar #'class-name classes)) "unknown")))

(defun %lev-info (element)
  (typecase element
    ((or function vx-operator-proxy)
     (%lev-section "Syntax:")
     (%piece (string #\Newline))
     (%piece (%course-princ (syntax-display-form (symbol-syntax (le-name element)))) :base)
     (%piece (string #\Newline)))
    (vx-class
     (%lev-section "Direct superclasses:")
     (%piece (string #\Newline))
     (%piece (%course-princ (mapcar #'class-name (clos:class-direct-superclasses element))) :base)
     (%piece (string #\Newline))
     (%lev-section "Class precedence list:")
     (%piece (string #\Newline))
     (%piece (%lev-class-precedence-text element) :base)
     (%piece (string #\Newline)))
    (vx-variable-proxy
     (let ((symbol (symbol-proxy-symbol element)))
       (%lev-section "Value:")
       (%piece " ")
       (%piece (%course-prin1 (if (vx-listener-variable-p symbol)
                                  (listener-var-value symbol t)
                                  (symbol-value symbol)))
               :base)
       (%piece (string #\Newline))))))

(defun %lev-documentation (element)
  (let ((text (le-documentation element)))
    (when (and (stringp text) (plusp (length text)))
      (%lev-section "Documentation:")
      (%piece (string #\Newline))
      (%piece text :base)
      (%piece (string #\Newline)))))

(defun %lev-block (element)
  (%piece (string #\Newline) :doc-type)
  (%lev-title element)
  (%lev-location element)
  (when (le-traced-p element) (%piece "traced" :base) (%piece (string #\Newline)))
  (%lev-info element)
  (%lev-documentation element))

(defun lev-details-pieces (elements)
  "The details text of the elements as pieces (text face), face one of :BASE :DOC-TYPE
:SECTION-TITLE :FUNCTION-DOC :VARIABLE-DOC :SPECIAL-OP-DOC :CLASS-DOC or NIL. An element whose
block fails ends its block with the error's text; the other blocks stay whole."
  (let ((*lev-pieces* '()))
    (dolist (element elements)
      (handler-case (%lev-block element)
        (error (condition)
          (%piece (princ-to-string condition) :base)
          (%piece (string #\Newline)))))
    (nreverse *lev-pieces*)))

;;; Commands on elements

(defun lev-trace-elements (elements trace)
  "Traces (TRACE true) the traceable untraced elements, or untraces the traced ones."
  (dolist (element elements)
    (when (and (le-traceable-p element)
               (if trace (not (le-traced-p element)) (le-traced-p element)))
      (if trace (trace-fun element) (untrace-fun element))))
  t)

(defun lev-undefine-elements (elements)
  "Undefines each element that may be undefined; returns (kept warnings): the others, and the
texts of the warnings signalled meanwhile."
  (let ((kept '()) (warnings '()))
    (handler-bind ((vx-warning (lambda (warning)
                                 (push (princ-to-string warning) warnings)
                                 (muffle-warning warning))))
      (dolist (element elements)
        (if (le-can-undefine-p element)
            (le-undefine element)
            (push element kept))))
    (list (nreverse kept) (nreverse warnings))))

(defun lev-element-source (element)
  "(namestring start end) of an element defined in a file; start and end nil without an interval."
  (let* ((location (le-definition-location element))
         (source (getf location :source))
         (interval (getf location :interval)))
    (and (le-lisp-source-p element)
         (list (namestring (pathname source))
               (and (consp interval) (integerp (car interval)) (car interval))
               (and (consp interval) (integerp (cdr interval)) (cdr interval))))))

(defun %form-tokens (text left right count)
  "The first COUNT tokens inside the form TEXT[LEFT, RIGHT) that opens with a parenthesis."
  (let ((position (1+ left))
        (tokens '()))
    (flet ((delimiterp (char) (or (%ws-p char) (find char "()'\";`,"))))
      (when (and (< left right) (char= (char text left) #\())
        (loop repeat count
              do (loop while (and (< position right) (%ws-p (char text position))) do (incf position))
                 (let ((end (or (position-if #'delimiterp text :start position :end right) right)))
                   (when (= end position) (return))
                   (push (subseq text position end) tokens)
                   (setf position end)))))
    (nreverse tokens)))

(defun lev-definition-in-text (element text near)
  "(start end) of the top-level form of TEXT that defines ELEMENT: headed by a definition form
(DEF...) whose name is ELEMENT's; of several, the one starting nearest NEAR. NIL when none is."
  (let* ((name (ignore-errors (le-name element)))
         (found (and name (symbolp name)
                     (loop for pair in (ignore-errors (top-level-expression-intervals text))
                           for (head defined) = (and (consp pair) (integerp (cdr pair))
                                                     (%form-tokens text (car pair) (cdr pair) 2))
                           when (and defined (> (length head) 3) (string-equal "DEF" head :end2 3)
                                     (string-equal defined (symbol-name name)))
                             collect pair))))
    (when found
      (let ((best (if (integerp near)
                      (first (sort found #'< :key (lambda (pair) (abs (- (car pair) near)))))
                      (first found))))
        (list (car best) (cdr best))))))

(defun %macro-before-body-count (symbol)
  ;; A special operator of the course (a macro with a &BODY) indents its body like a definition's:
  ;; the parameters before &BODY are its distinguished arguments.
  (let ((lambda-list (and (macro-function symbol) (ignore-errors (ext:function-lambda-list symbol)))))
    (when (and (listp lambda-list) (member '&body lambda-list))
      (loop for item in lambda-list
            until (eq item '&body)
            count (not (member item '(&whole &environment &optional)))))))

(defun lev-indentation-rules ()
  "(name arguments argument-indent body-indent) of every operator of the course package whose
indentation a definition recorded, or whose macro lambda list has a body; arguments nil for a name
registered without a count."
  (let ((rules '()))
    (when *current-course*
      (dolist (symbol (course-symbols *current-course*))
        (let ((rule (get symbol 'vx-indentation))
              (count (%macro-before-body-count symbol)))
          (cond (rule
                 (push (list (symbol-name symbol) (getf rule :arguments)
                             (getf rule :argument-indent 0) (getf rule :body-indent 2))
                       rules))
                (count
                 (push (list (symbol-name symbol) count (+ 2 (length (symbol-name symbol))) 2) rules))))))
    rules))
