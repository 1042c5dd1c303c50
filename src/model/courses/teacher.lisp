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

;; The taught language's TEACHER operator reaches teacher mode through these (course-protocol.lisp).
;; Named by symbol, so that a patch redefining either function is used.
(setf *teacher-mode-function* 'turn-on-teacher-mode
      *teacher-files-sync-function* 'sync-teacher-files)
