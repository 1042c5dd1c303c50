;;; The preferences store as Lisp sees it: the same store as the C++ accessors, reached through
;;; host functions, with values crossing as printed data read back with *READ-EVAL* off.
(in-package "MODEL")

(export '(user-preference-with-default path-and-name->path+name defpref init-preferences
          migrate-defpref-old-paths *defpref-old-paths* *defpref-old-paths-migrated-p*))

(defvar *defpref-old-paths* '()
  "(old . new) path-and-name pairs declared before the program's start-up took them over.")
(defvar *defpref-old-paths-migrated-p* nil)

(eval-when (:compile-toplevel :load-toplevel :execute)
  (defun path-and-name->path+name (text)
    "\"A/B/C\" -> (\"A\" \"B\") and \"C\"; a text without / gives an empty path."
    (let ((parts '()) (start 0))
      (loop for slash = (position #\/ text :start start)
            while slash
            do (push (subseq text start slash) parts)
               (setf start (1+ slash)))
      (values (nreverse parts) (subseq text start)))))

(defun %print-data (object)
  (with-standard-io-syntax
    (let ((*package* (find-package "MODEL"))
          (*print-readably* t))
      (prin1-to-string object))))

(defun %read-data (text)
  (with-standard-io-syntax
    (let ((*package* (find-package "MODEL"))
          (*read-eval* nil))
      (read-from-string text))))

(defun user-preference-with-default (path name &key (product :vx-varnix) default)
  (let ((text (%preference-read-text (%print-data path) name (symbol-name product))))
    (if text
        (handler-case (%read-data text)
          (error (condition)
            (format *error-output* "~&varnix: the preference ~s cannot be read (~a); using its default.~%"
                    name condition)
            default))
        default)))

(defun (setf user-preference-with-default) (value path name &key (product :vx-varnix) default)
  (declare (ignore default))
  (%preference-write-text (%print-data path) name (symbol-name product) (%print-data value))
  value)

(defun %note-defpref-old-path (old new)
  (cond ((fboundp '%add-defpref-old-path) (%add-defpref-old-path old new))
        (*defpref-old-paths-migrated-p* nil)
        ((not (member (cons old new) *defpref-old-paths* :test #'equal))
         (setf *defpref-old-paths* (append *defpref-old-paths* (list (cons old new)))))))

(defmacro defpref (accessor path-and-name &key default-value old-path)
  "Declares ACCESSOR as a program-wide place reading and writing the preference; DEFAULT-VALUE is
evaluated at each read of a preference that holds nothing."
  (multiple-value-bind (path name) (path-and-name->path+name path-and-name)
    `(progn
       ,@(when old-path `((%note-defpref-old-path ,old-path ,path-and-name)))
       (define-symbol-macro ,accessor
           (user-preference-with-default ',path ,name :product :vx-varnix :default ,default-value))
       ',accessor)))

(defun init-preferences ()
  (%init-preferences)
  (setf *defpref-old-paths-migrated-p* t))

(defun migrate-defpref-old-paths ()
  (%migrate-defpref-old-paths))

(defun define-table-preferences (rows)
  "One DEFPREF for each (accessor path-and-name) row of the program's preference table; a
preference's default is read from the same table at each read."
  (dolist (row rows)
    (destructuring-bind (accessor path-and-name) row
      (eval `(defpref ,(intern accessor "MODEL") ,path-and-name
               :default-value (%read-data (%preference-default-text ,path-and-name)))))))

(defun defpref-old-path-pairs ()
  "The (old new) path-and-name pairs declared by DEFPREFs so far, oldest first."
  (mapcar (lambda (pair) (list (car pair) (cdr pair))) *defpref-old-paths*))

(defun note-defpref-old-paths-migrated ()
  "From now on DEFPREF old paths go straight to the store's list."
  (setf *defpref-old-paths-migrated-p* t))
