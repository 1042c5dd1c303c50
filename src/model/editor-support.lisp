;;; What the windows ask about texts and files, answered as Lisp data for the C++ facade.
(in-package "MODEL")

(defun text-top-level-intervals (text)
  "The top-level expressions of TEXT as (start end) lists; an unreadable rest is (start nil)."
  (loop for item in (let ((*readtable* *minimal-readtable*)) (top-level-expression-intervals text))
        collect (if (consp (cdr item)) (list (car item) nil) (list (car item) (cdr item)))))

(defun text-expression-at (text position)
  "The expression at or left of POSITION: (:interval start end), (:error message), or NIL for none."
  (handler-case (let ((pair (let ((*readtable* *minimal-readtable*)) (%expr-interval-at-pos text position))))
                  (list :interval (car pair) (cdr pair)))
    (no-expression () nil)
    (incomplete-expression () nil)
    (serious-condition (c) (list :error (or (ignore-errors (princ-to-string c)) "Reading error. ")))))

(defun text-nearest-operator-name (text package)
  "The name of the operator of the innermost unfinished list of TEXT, read in PACKAGE, or NIL."
  (let ((*package* (or (find-package package) *package*)))
    (let ((symbol (nearest-operator text)))
      (and symbol (symbol-name symbol)))))

(defun text-selected-symbol-name (text left right package)
  "The symbol name TEXT is when, between the character codes LEFT and RIGHT (0: none), it is one symbol."
  (let ((*package* (or (find-package package) *package*))
        (left (and (plusp left) (code-char left)))
        (right (and (plusp right) (code-char right))))
    (and (single-symbol-string-p text left right)
         (symbol-name (text-symbol text *package*)))))

(defun course-symbol-syntax-text (name)
  "SYMBOL-SYNTAX of the symbol NAME of the current course's package, as the helper line shows it, or NIL."
  (let* ((course *current-course*)
         (package (and course (course-package course))))
    (when package
      (multiple-value-bind (symbol status) (find-symbol (string-upcase name) package)
        (let ((syntax (and status (symbol-syntax symbol))))
          (and syntax
               (let ((*package* package)) (princ-to-string (syntax-display-form syntax)))))))))

(defun current-course-language-name ()
  "The current course's name (its own language), or NIL."
  (and *current-course* (course-name *current-course*)))

(defun current-course-package-name ()
  "The name of the current course's package, or NIL."
  (let ((package (and *current-course* (course-package *current-course*))))
    (and package (package-name package))))

;;; Definition sites of a file's language elements, under ids that stay the same for the same
;;; element: the element itself for objects, (symbol class) for the proxies made anew at each query.

(defvar *definition-site-ids* (make-hash-table :test 'equal))
(defvar *definition-site-elements* (make-hash-table :test 'equal))
(defvar *definition-site-count* 0)

(defun %definition-site-key (element)
  (if (typep element 'vx-symbol-proxy)
      (list (symbol-proxy-symbol element) (class-name (class-of element)))
      element))

(defun %same-file-p (source path)
  (and source (ignore-errors (string= (namestring (pathname source)) (namestring (pathname path))))))

(defun file-definition-sites (path)
  "The current course's language elements defined in the file PATH as (id start end) lists."
  (when *current-course*
    (loop for element in (course-language-elements *current-course*)
          for location = (le-definition-location element)
          for interval = (getf location :interval)
          when (and (%same-file-p (getf location :source) path) (consp interval)
                    (integerp (car interval)) (integerp (cdr interval)))
            collect (let* ((key (%definition-site-key element))
                           (id (or (gethash key *definition-site-ids*)
                                   (setf (gethash key *definition-site-ids*)
                                         (format nil "e~d" (incf *definition-site-count*))))))
                      (setf (gethash id *definition-site-elements*) element)
                      (list id (car interval) (cdr interval))))))

(defun store-definition-site-interval (id start end)
  "Moves the element ID's definition interval to START END, or drops it when START is NIL."
  (let ((element (gethash id *definition-site-elements*)))
    (when element
      (let ((location (copy-list (le-definition-location element))))
        (if start
            (setf (getf location :interval) (cons start end))
            (remf location :interval))
        (setf (le-definition-location element) location)))))
