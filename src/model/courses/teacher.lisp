;;; Teacher mode: offered on a computer whose application-data directory holds the teacher file,
;;; switched on by the taught-language operator TEACHER and the teacher password. It unlocks the
;;; lectures beyond the last released one, mirrors the course's teacher files and makes DEFTEST
;;; visible to course texts. Also the course side of the teacher window's buttons.
;;;
;;; The password is asked and hashed (Argon2id) by the C++ side and never reaches Lisp: the hash
;;; arrives here as a decimal text, the teacher file holds one decimal integer, and the two are
;;; compared in constant time by the C++ side as well.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*teacher-ide-interface* teacher-password-salt teacher-file teacher-mode-init
            turn-on-teacher-mode teacher-check-password sync-teacher-files
            teacher-find-test-files teacher-init-testing)
          "MODEL"))

(defvar *teacher-ide-interface* nil
  "The main window recorded on a computer with a teacher file (the C++ side's token for it).")

(defun teacher-password-salt ()
  "The salt setting (\"MODEL\" \"Teacher\" \"Password Salt\"), by default the fixed one."
  (let* ((default (%teacher-default-salt))
         (salt (user-preference-with-default '("MODEL" "Teacher") "Password Salt" :default default)))
    (if (and (stringp salt) (plusp (length salt))) salt default)))

(defun teacher-file ()
  "The path of the teacher file when it exists, otherwise NIL."
  (embedded:os-probe-file (merge-pathnames "teacher" (%root *app-data-root* 'app-data-path
                                                            "application-data directory"))))

(defun %export-language-symbol (symbol)
  "Exports SYMBOL from LANGUAGE. A course package's own symbol of that name (read before the
operator was offered: it has no definition) gives way to it."
  (dolist (package (package-used-by-list (find-package "LANGUAGE")))
    (let ((own (find-symbol (symbol-name symbol) package)))
      (when (and own (not (eq own symbol)) (eq (symbol-package own) package))
        (unintern own package))))
  (export symbol "LANGUAGE"))

(defun teacher-mode-init (&optional (interface t))
  "When the teacher file exists: records the main window and offers TEACHER to course texts."
  (when (teacher-file)
    (setf *teacher-ide-interface* interface)
    (%export-language-symbol 'language::teacher)
    t))

(defun %read-teacher-file-number (path)
  "The first expression of the teacher file when it is an integer, otherwise NIL."
  (handler-case
      (let* ((start (funcall '%read-text-file (namestring path) nil))
             (value (and start (utils::read-data-from-string
                                (format nil "~a~%~a" (first start) (or (second start) ""))))))
        (and (integerp value) (not (minusp value)) value))
    (error () nil)))

(defun teacher-check-password ()
  "Asks for the teacher password; true exactly when its hash equals the teacher file's number."
  (let ((hash (%teacher-password-hash (teacher-password-salt))))
    (when hash
      (let* ((path (teacher-file))
             (stored (and path (%read-teacher-file-number path))))
        (and stored (%teacher-hash-equal-p hash (format nil "~d" stored)) t)))))

(defun turn-on-teacher-mode ()
  "With the right password: teacher mode on and DEFTEST offered; answers whether it was."
  (cond ((teacher-check-password)
         (setf *teacher-mode-p* t)
         (%export-language-symbol 'language::deftest)
         t)
        (t nil)))

(defun sync-teacher-files (course)
  "Mirrors the course's \"teacher/\" directory behind the progress dialog."
  (progress:call-with-progress
   (list :message (format nil "Downloading teacher files~c" (code-char 8230))
         :handler-hook 'utils:log-error-to-file)
   (lambda ()
     (progress:message "Downloading teacher files~c" (code-char 8230))
     (handler-case (sync-teacher-files-run (course-name course) (course-year course))
       (http-error-condition (condition)
         (%log "Could not mirror the teacher files (~a)." condition)
         nil)))))

;;; ------------------------------------------------------------------------------------------
;;; The teacher window's actions

(defun teacher-find-test-files ()
  "Sets *TESTS-FILE* and *STUDENT-FILE* to the current course's files; answers both namestrings,
or NIL when either is missing."
  (let* ((course (%test-course))
         (tests (course-probe-file course "tests.lisp"))
         (student (course-probe-file course "student.lisp")))
    (when (and tests student)
      (setf *tests-file* tests
            *student-file* student)
      (list (namestring tests) (namestring student)))))

(defun teacher-init-testing ()
  "After the tests file was evaluated: testing on, and the test groups as texts for the choice."
  (setf *teacher-testing-p* t)
  (%with-course-printing
    (mapcar #'prin1-to-string (test-groups))))

(defun %test-group-named (text)
  "The group a choice item stands for (its printed form); the text itself when none is."
  (%with-course-printing
    (or (find text (test-groups) :key #'prin1-to-string :test #'string=)
        ;; As typed on a command line: "soucty" stands for the group SOUCTY.
        (find text (test-groups) :key #'prin1-to-string :test #'string-equal)
        text)))

;;; ------------------------------------------------------------------------------------------
;;; Entry points of the C++ facade (model/teacher.cpp)

(defun %facade-teacher-mode-p ()
  "True while teacher mode is on."
  (and *teacher-mode-p* t))

(defun %facade-set-student-pane (context)
  "Makes CONTEXT the student's file's evaluation context (where generated tests and reports go)."
  (setf *student-pane* context))

(defun %facade-make-and-load-tests ()
  "Generates and evaluates the test functions of the whole test list (in definition order)."
  (make-and-load-tests-string (reverse *tests*))
  t)

(defun %facade-run-tests (group-text)
  "RUN-TESTS of the group shown as GROUP-TEXT: the report text, also written to the student pane."
  (run-tests (%test-group-named group-text)))

(defun %facade-tests-report (group-text)
  "The report of the group shown as GROUP-TEXT, its results and whether the student's file failed
to load whole, as (report ((example name passedp)...) load-failed-p); examples and names printed
as the course prints them."
  (multiple-value-bind (report results) (tests-report (%test-group-named group-text))
    (list report
          (%with-course-printing
            (mapcar (lambda (result)
                      (list (princ-to-string (first result)) (princ-to-string (second result))
                            (and (third result) t)))
                    results))
          (and (solution-load-problems) t))))

(defun %facade-start-testing (tests-path student-path)
  "Testing without the teacher window (the terminal's batch check): the two files join the course
files and DEFTEST is offered, before the course is made. Teacher mode itself stays off."
  (setf *tests-file* (pathname tests-path)
        *student-file* (pathname student-path)
        *teacher-testing-p* t)
  (%export-language-symbol 'language::deftest)
  t)

(defun %facade-check-tests-file (path shown-path group-text)
  "The tests file at PATH read whole in the current course: (problems tests warnings), problems
and warnings as texts \"FILE:LINE: reason\", tests as (example name) texts of the group shown as
GROUP-TEXT (of every group when it is NIL), in file order."
  (multiple-value-bind (problems tests warnings)
      (if group-text
          (tests-file-problems path :shown-path shown-path :group-text group-text)
          (multiple-value-bind (tests problems warnings) (read-tests-file path :shown-path shown-path)
            (values problems (tests-file-first-definitions tests) warnings)))
    (list problems
          (%with-course-printing
            (mapcar (lambda (test) (list (princ-to-string (second test)) (princ-to-string (third test))))
                    tests))
          warnings)))
