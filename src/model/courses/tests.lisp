;;; Course tests: the teacher's tests of a student's solution. A test names an exercise group, an
;;; example of the group, a unique name and a taught-language expression that must be true. Tests
;;; are defined by DEFTEST in "tests.lisp", turned into functions of the course package, run per
;;; group, and reported in Czech into the listener of the student's file.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*tests* *test-fun-counter* *tests-file* *student-file* *student-pane* *tests-string*
            test-group test-example test-example-name test-form test-fun-name
            define-test find-tests test-groups print-test-defun make-and-load-tests-string
            test-eval run-tests tests-report testing-files-and-metadata clear-tests)
          "MODEL"))

(defvar *tests* '() "The test records, the most recently added first.")
(defvar *test-fun-counter* 0 "Tests defined so far; numbers the test functions, never reset.")
(defvar *tests-file* nil "The path of \"tests.lisp\" once testing has started.")
(defvar *student-file* nil "The path of \"student.lisp\" once testing has started.")
(defvar *student-pane* nil "The evaluation context of the student's file: test output goes there.")
(defvar *tests-string* nil "The text of the test functions generated last.")

;;; ------------------------------------------------------------------------------------------
;;; Test records: (group example name form function-name)

(defun test-group (test) (first test))
(defun test-example (test) (second test))
(defun test-example-name (test) (third test))
(defun test-form (test) (fourth test))
(defun test-fun-name (test) (fifth test))

(defun %test-course ()
  (or *current-course* (error "There is no current course to define tests in. ")))

(defun define-test (group example name expression)
  "Adds a test unless one of the same name exists (the first definition wins); answers the list."
  (incf *test-fun-counter*)
  (let ((function-name (intern (format nil "TEST-~a" *test-fun-counter*)
                               (course-package (%test-course)))))
    (unless (find name *tests* :key #'test-example-name :test #'equalp)
      (push (list group example name expression function-name) *tests*))
    *tests*))

(defvxsop language::deftest (group example name expression)
  (declare (syntax "(DEFTEST group example name expression)"))
  "Defines a test of the student's solution: EXPRESSION must be true."
  `(define-test ',group ',example ',name ',expression))

(defun clear-tests ()
  "Empties the test list before the course is loaded anew."
  (setf *tests* '()))

(defun find-tests (group)
  "The tests of GROUP per example (definition order) and the examples, by their last definition."
  (let* ((tests (reverse (remove group *tests* :key #'test-group :test-not #'eql)))
         (examples (remove-duplicates (mapcar #'test-example tests))))
    (values (mapcar (lambda (example) (remove example tests :key #'test-example :test-not #'eql))
                    examples)
            examples)))

(defun test-groups ()
  "The groups of the test list, each once, the group whose first test came latest first."
  (remove-duplicates (mapcar #'test-group *tests*) :from-end nil))

;;; ------------------------------------------------------------------------------------------
;;; Generated test functions

(defmacro %with-course-printing (&body body)
  `(let* ((course (%test-course))
          (*package* (course-package course))
          (*readtable* (course-readtable course)))
     ,@body))

(defun print-test-defun (test &optional (stream *standard-output*))
  "Writes (DEFUN function-name () expression) readably, in the course's package and syntax."
  (%with-course-printing
    (let ((defun (find-symbol "DEFUN" *package*)))
      (terpri stream)
      (let ((*print-readably* t) (*print-pretty* nil))
        (print (list defun (test-fun-name test) '() (test-form test)) stream)))))

(defun %student-language-name ()
  (and *student-file* (embedded:os-probe-file *student-file*)
       (fm-language-name (course-read-file-metadata (%test-course) *student-file*))))

(defun make-and-load-tests-string (tests)
  "Defines the test functions of TESTS in the current course, for the student's file."
  (let ((text (with-output-to-string (stream)
                (dolist (test tests) (print-test-defun test stream)))))
    (setf *tests-string* text)
    (course-read-and-eval-all text (%test-course) (%student-language-name) *student-pane*)))

;;; ------------------------------------------------------------------------------------------
;;; Running tests

(defun %call-test-function (function-name)
  ;; The student's code runs on the progress worker like any evaluation (killable); what it prints
  ;; to the standard output goes into the report.
  (progress:call-with-progress
   (list :message (format nil "Evaluating Expression~c" (code-char 8230))
         :killablep t
         :handler-hook '%log-unexpected
         :initial-bindings (list (cons '*standard-output* *standard-output*)
                                 (cons '*package* *package*)
                                 (cons '*readtable* *readtable*)))
   (lambda ()
     (handler-bind ((warning #'%muffle-system-warning))
       (translating-conditions (funcall function-name))))))

(defun test-eval (test)
  "Runs one test, writing its part of the report to the standard output; true when it passed.
When the user aborts it (the progress dialog's Abort), answers NIL and :ABORTED."
  (%with-course-printing
    (format t "~%~%Test ~s (~s): " (test-example-name test) (test-fun-name test))
    ;; The abort of an endless test ends the run here, so the report of the finished tests stays.
    (restart-case
        (handler-case
            (if (%call-test-function (test-fun-name test))
                (progn (write-string "OK ") t)
                (error "Výsledek není True"))
          (serious-condition (condition)
            (format t "~%Chyba při vyhodnocování výrazu:~%")
            (let ((*print-readably* t) (*print-pretty* nil))
              (handler-case (print (test-form test))
                (error () (print (prin1-to-string (test-form test))))))
            (format t "~%~%~a" (%condition-text-in-course condition))
            nil))
      (abort ()
        :report "Abort the test run."
        (write-string "Přerušeno.")
        (values nil :aborted)))))

(defun tests-report (group)
  "Runs the tests of GROUP: the Czech report, and per test (example name passedp).
A group without tests counts as one failure, so that nothing tested never reads as success; a test
the user aborts counts as one and ends the run, whose report then says so."
  (let ((results '())
        (aborted nil))
    (values
     (with-output-to-string (*standard-output*)
       (multiple-value-bind (per-example examples) (find-tests group)
         (let ((total 0))
           (loop for example in examples
                 for tests in per-example
                 for title = (format nil "Příklad ~a" example)
                 until aborted
                 do (format t "~%~%~a~%~a" title (make-string (length title) :initial-element #\-))
                    (let ((failures 0))
                      (dolist (test tests)
                        (multiple-value-bind (passed how) (test-eval test)
                          (push (list example (test-example-name test) passed) results)
                          (unless passed (incf failures))
                          (when (eq how :aborted)
                            (setf aborted t)
                            (return))))
                      (format t "~%~%Počet chyb: ~a" failures)
                      (incf total failures)))
           (when aborted
             (format t "~%~%Testování bylo přerušeno, zbylé testy nebyly spuštěny."))
           (when (null examples)
             (%with-course-printing
               (format t "~%~%Skupina ~a neobsahuje žádný test, nic nebylo otestováno." group))
             (setf total 1))
           (format t "~%~%---------------------~%~%Celkový počet chyb: ~a" total))))
     (nreverse results))))

(defun run-tests (group)
  "Runs the tests of GROUP and writes the report into the listener of the student's file."
  (let ((report (tests-report group))
        (printer (wrapped-context-eval-printer *student-pane*)))
    (when printer
      (funcall printer (list report) :kind :normal :readablyp t))
    report))

;;; ------------------------------------------------------------------------------------------
;;; The test files among the course's files

(defun %as-current-lecture-file (course path)
  "PATH with its own metadata, but of the course's current lecture and loaded automatically.
Depending on \"the previous file\" becomes depending on none: a broken course file must not
silently keep the tests or the solution from loading (they come after the course's files anyway)."
  (let* ((metadata (course-read-file-metadata course path))
         (depends-on (fm-depends-on metadata)))
    (cons path (make-file-metadata :year (course-year course) :course (course-name course)
                                   :lecture (course-lecture course)
                                   :language-name (fm-language-name metadata)
                                   :loadp t :depends-on (if (eq depends-on :previous) '() depends-on)))))

(defun testing-files-and-metadata (course)
  "\"tests.lisp\" and then \"student.lisp\" as automatically loaded files of the current lecture."
  (loop for path in (list *tests-file* *student-file*)
        when (and path (embedded:os-probe-file path))
          collect (%as-current-lecture-file course (pathname path))))

(defmethod course-probe-file :around ((course course) name)
  ;; While testing, the names of the test files stand for them, wherever they lie.
  (let ((testing (and *teacher-testing-p*
                      (find (%text-file-name (if (pathnamep name) name (string name)))
                            (remove nil (list *tests-file* *student-file*))
                            :key #'%text-file-name :test #'string-equal))))
    (or (and testing (embedded:os-probe-file testing))
        (call-next-method))))
