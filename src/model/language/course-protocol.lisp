;;; What the taught language needs of the course it runs in. The language floor is below the
;;; courses floor, so it names these operations here and the courses floor specialises them for its
;;; COURSE and LANGUAGE classes (course.lisp, namespace*.lisp, loading.lisp, teacher.lisp). Each
;;; operation answers the documented default for NIL (no course), so the language works, and its
;;; tests run, before a course exists.
(in-package "MODEL")

(defvar *current-course* nil
  "The current course, or NIL. Set by the courses floor.")

;;; The course's namespace, syntax and state

(defgeneric course-package (course)
  (:documentation "The package of the course's namespace, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-readtable (course)
  (:documentation "The readtable of the course's main language, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-name (course)
  (:documentation "The course's name, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-year (course)
  (:documentation "The course's academic year, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-lecture (course)
  (:documentation "The lecture the course is at, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-symbols (course)
  (:documentation "The symbols the course's files define.")
  (:method ((course null)) '()))

(defgeneric course-print-variables (course)
  (:documentation "The print variables the course binds around printing (with its print values).")
  (:method ((course null)) '()))

(defgeneric course-print-values (course)
  (:documentation "The values of COURSE-PRINT-VARIABLES, in the same order.")
  (:method ((course null)) '()))

(defgeneric course-listener-messages (course)
  (:documentation "The listener messages of the course's last load, as (elements . options).")
  (:method ((course null)) '()))

;;; Callbacks around an evaluation

(defgeneric course-before-eval-callback (course)
  (:documentation "A function of the evaluation context called before each evaluation, or NIL.")
  (:method ((course null)) nil))

(defgeneric course-after-eval-callback (course)
  (:documentation "A function of the evaluation context called after each evaluation, or NIL.")
  (:method ((course null)) nil))

;;; The course's languages

(defgeneric course-find-language (course designator)
  (:documentation "The course's language for DESIGNATOR (a language, a name, or NIL for the main
language); the courses floor signals an error for an unknown name."))

(defgeneric language-name (language)
  (:documentation "The name of a course language."))

(defgeneric language-readtable (language)
  (:documentation "The readtable a course language reads with."))

(defgeneric language-eval (language expression &key compilep)
  (:documentation "Evaluates EXPRESSION in LANGUAGE and returns its values."))

(defgeneric language-standard-lisp-p (language)
  (:documentation "True for a language that the embedded Lisp system evaluates itself (its values
become the listener variables * ** ***).")
  (:method (language) (declare (ignore language)) nil))

;;; Sources

(defgeneric course-load-source (course path &key context printer print-conditions-p
                                             print-results-p print-warnings-message-p)
  (:documentation "Evaluates the course file PATH as a whole and notes it as loaded."))

(defgeneric course-load-sources (course &key context printer from-file)
  (:documentation "Loads the course's files (or FROM-FILE and those it depends on) in dependency
order."))

(defgeneric course-source-undefine (course source)
  (:documentation "Notes that the definitions of SOURCE were undone, so the file counts as not
loaded.")
  (:method ((course null) source) (declare (ignore source)) nil))

;;; Teacher mode (the TEACHER operator)

(defvar *teacher-mode-function* nil
  "A function of no arguments that asks for the teacher password and turns teacher mode on,
answering true on success; NIL where teacher mode cannot be turned on. Set by the courses floor.")

(defvar *teacher-files-sync-function* nil
  "A function of a course that mirrors the course's teacher files, or NIL. Set by the courses floor.")
