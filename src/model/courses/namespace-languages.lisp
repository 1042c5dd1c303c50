;;; The course's languages: a language is a named readtable with a way of evaluating. Which files
;;; a course can evaluate, and what the student is told about files that it cannot.
(in-package "MODEL")

(defclass language (standard-object)
  ((eval-function :initarg :eval-function :reader language-eval-function)
   (readtable :initarg :readtable :initform (copy-readtable *minimal-readtable*)
              :reader language-readtable)
   (name :initarg :name :reader language-name))
  (:documentation "A named syntax table with an evaluation function of one argument."))

(defclass standard-lisp-language (language) ()
  (:documentation "A language evaluated by the embedded Lisp system itself."))

(defmethod language-standard-lisp-p ((language standard-lisp-language)) t)

(defmethod print-object ((language language) stream)
  (print-unreadable-object (language stream :type t :identity nil)
    (format stream "~s" (language-name language))))

(defun language-error (format-control &rest format-arguments)
  (error 'course-language-error :format-control format-control
                                :format-arguments format-arguments))

(defun %fresh-readtable (minimal-syntax-p)
  (if (or minimal-syntax-p (null *current-course*))
      (copy-readtable *minimal-readtable*)
      (copy-readtable (course-readtable *current-course*))))

(defun make-language (name &optional eval-function (minimal-syntax-p t))
  "A language named NAME: of class LANGUAGE with EVAL-FUNCTION, else a STANDARD-LISP-LANGUAGE.
Its readtable is a fresh copy of the minimal one, or of the current course's main readtable."
  (if eval-function
      (make-instance 'language :name name :eval-function eval-function
                               :readtable (%fresh-readtable minimal-syntax-p))
      (make-instance 'standard-lisp-language :name name
                                             :readtable (%fresh-readtable minimal-syntax-p))))

(defmethod language-eval ((language language) expression &key compilep)
  (declare (ignore compilep))
  (funcall (language-eval-function language) expression))

(defmethod language-eval ((language standard-lisp-language) expression &key compilep)
  (if compilep
      (funcall (compile nil `(lambda () ,expression)))
      (eval expression)))

;;; The course's languages

(defun %language-named-p (language name)
  (string-equal (language-name language) name))

(defmethod course-find-language (course designator)
  (cond ((null designator) (course-find-language course (course-name course)))
        ((typep designator 'language) designator)
        (t (or (find designator (course-languages course) :test (lambda (n l) (%language-named-p l n)))
               (language-error "Language ~a not found in course. " designator)))))

(defgeneric course-language (course)
  (:documentation "The main language of the course.")
  (:method (course) (course-find-language course (course-name course))))

(defmethod course-readtable (course) (language-readtable (course-language course)))

(defgeneric course-language-p (course designator)
  (:documentation "True when DESIGNATOR means the course's main language.")
  (:method (course designator)
    (cond ((null designator) t)
          ((typep designator 'language) (string-equal (language-name designator) (course-name course)))
          (t (string-equal designator (course-name course))))))

(defgeneric course-language-name-known-p (course name)
  (:documentation "True for NIL and for a name borne by one of the course's languages.")
  (:method (course name)
    (or (null name)
        (and (find name (course-languages course) :test (lambda (n l) (%language-named-p l n))) t))))

(defgeneric course-add-language (course name &optional eval-function)
  (:documentation "Adds (or replaces) a further language; returns the new list of languages.")
  (:method (course name &optional eval-function)
    (when (course-language-p course name)
      (language-error "Cannot redefine main language of the course. "))
    ;; The new language starts from this course's main syntax (the current course's, when the
    ;; course is current, which is how course libraries call it).
    (let ((language (let ((*current-course* course))
                      (make-language name eval-function nil))))
      (setf (course-languages course)
            (append (remove name (course-languages course) :test (lambda (n l) (%language-named-p l n)))
                    (list language))))))

(defgeneric course-remove-language (course name)
  (:documentation "Removes every language named NAME; the main language cannot be removed.")
  (:method (course name)
    (when (course-language-p course name)
      (language-error "Cannot remove main language of the course. "))
    (setf (course-languages course)
          (remove name (course-languages course) :test (lambda (n l) (%language-named-p l n))))))

;;; Files and their language

(defun %metadata-value (reader metadata)
  (and metadata (fboundp reader) (ignore-errors (funcall reader metadata))))

(defun %metadata-of-course-p (course metadata)
  "Whether METADATA says its file belongs to COURSE: same year, same name without regard to case."
  (let ((year (%metadata-value 'fm-year metadata))
        (name (%metadata-value 'fm-course metadata)))
    (and year name (eql year (course-year course)) (string-equal name (course-name course)))))

(defgeneric course-file-cannot-compile-p (course path &optional metadata)
  (:documentation "NIL when the file can be evaluated; :COURSE for a file of another course;
:LANGUAGE for a file of this course in a language it does not know.")
  (:method (course path &optional metadata)
    (let ((metadata (or metadata
                        (ignore-errors (course-read-file-metadata course path)))))
      (cond ((not (%metadata-of-course-p course metadata)) :course)
            ((not (course-language-name-known-p course (%metadata-value 'fm-language-name metadata)))
             :language)
            (t nil)))))

(defun opened-files-warning (reasons)
  "The text that tells the student about opened files that cannot be used, or NIL. REASONS has
one (read-only-reason . cannot-evaluate-reason) pair per opened file."
  (let ((one-file (= (length reasons) 1)))
    (cond ((and one-file (some (lambda (r) (eq (car r) :course)) reasons))
           "The file belongs to another course and cannot be edited or evaluated. ")
          ((and one-file (some (lambda (r) (eq (cdr r) :language)) reasons))
           "Language of the file is unknown, the file cannot be evaluated. ")
          ;; A read-only reason of :SYSTEM (a file of the program's own) is neither case.
          ((some (lambda (r) (or (eq (car r) :course) (cdr r))) reasons)
           "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. ")
          (t nil))))

(defun warn-about-opened-files (reasons)
  "Signals the user warning of OPENED-FILES-WARNING, if any; returns its text."
  (let ((text (opened-files-warning reasons)))
    (when text
      (utils:user-warn "~a" text))
    text))
