;;; Course tests: the teacher's tests of a student's solution. A test names an exercise group, an
;;; example of the group, a unique name and a taught-language expression that must be true. Tests
;;; are defined by DEFTEST in "tests.lisp", turned into functions of the course package, run per
;;; group, and reported in Czech into the listener of the student's file.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*tests* *test-fun-counter* *tests-file* *student-file* *student-pane* *tests-string*
            test-group test-example test-example-name test-form test-fun-name
            define-test find-tests test-groups print-test-defun make-and-load-tests-string
            test-eval run-tests tests-report testing-files-and-metadata clear-tests
            *tests-frozen-p* load-teacher-tests solution-load-problems)
          "MODEL"))

(defvar *tests* '() "The test records, the most recently added first.")
(defvar *test-fun-counter* 0 "Tests defined so far; numbers the test functions, never reset.")
(defvar *tests-file* nil "The path of \"tests.lisp\" once testing has started.")
(defvar *student-file* nil "The path of \"student.lisp\" once testing has started.")
(defvar *student-pane* nil "The evaluation context of the student's file: test output goes there.")
(defvar *tests-string* nil "The text of the test functions generated last.")
(defvar *tests-frozen-p* nil
  "The teacher's tests file has defined the tests of this load: no other definition counts.")
(defvar *teacher-tests-course* nil "The course whose load defined the teacher's tests.")
(defvar *refused-test-names* '() "The names of test definitions refused since the freeze, latest first.")
(defvar *solution-load-errors* '() "Texts of the errors of loading the student's file, latest first.")
(defvar *solution-loaded-p* nil "The student's file was loaded whole in this load.")
(defvar *test-functions* (make-hash-table :test 'eq)
  "The generated test functions as made, by name: what a solution defines later changes none.")

;;; ------------------------------------------------------------------------------------------
;;; Test records: (group example name form function-name)

(defun test-group (test) (first test))
(defun test-example (test) (second test))
(defun test-example-name (test) (third test))
(defun test-form (test) (fourth test))
(defun test-fun-name (test) (fifth test))

(defun %test-course ()
  (or *current-course* (error "There is no current course to define tests in. ")))

(defun %same-file-p (a b)
  (let ((a (and a (embedded:os-probe-file a)))
        (b (and b (embedded:os-probe-file b))))
    (and a b (string= (namestring a) (namestring b)))))

(defun %teacher-tests-source-p ()
  "True while the teacher's tests file itself is being evaluated."
  (%same-file-p (getf *definition-location* :source) *tests-file*))

(defun define-test (group example name expression)
  "Adds a test unless one of the same name exists (the first definition wins); answers the list.
Once the teacher's tests are frozen, the list stays as it is: the tests file evaluated again
changes nothing, any other definition (a solution's) is refused with a warning."
  (cond ((not *tests-frozen-p*)
         (incf *test-fun-counter*)
         (let ((function-name (intern (format nil "TEST-~a" *test-fun-counter*)
                                      (course-package (%test-course)))))
           (unless (find name *tests* :key #'test-example-name :test #'equalp)
             (push (list group example name expression function-name) *tests*))))
        ((%teacher-tests-source-p))
        (t (let ((shown (%printed-as-report-data name)))
             (push shown *refused-test-names*)
             (vx-warn "The test ~a is not defined: only the teacher's tests file defines tests. " shown))))
  *tests*)

(defvxsop language::deftest (group example name expression)
  (declare (syntax "(DEFTEST group example name expression)"))
  "Defines a test of the student's solution: EXPRESSION must be true."
  `(define-test ',group ',example ',name ',expression))

(defun clear-tests ()
  "Empties the test list before the course is loaded anew; the next load defines and freezes it."
  (setf *tests* '()
        *tests-frozen-p* nil
        *teacher-tests-course* nil
        *refused-test-names* '()
        *solution-load-errors* '()
        *solution-loaded-p* nil)
  (clrhash *test-functions*))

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

(defun %printed-as-report-data (object)
  (%with-course-printing
    (call-capturing-report-data (lambda (stream) (let ((*print-pretty* nil)) (prin1 object stream))))))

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

(defun %evaluate-teacher-tests-file ()
  "The other expressions of the teacher's tests file (its helpers), evaluated after the solution so
that the tests use the teacher's definitions; its test definitions change nothing now."
  (let ((course (%test-course)))
    (multiple-value-bind (text metadata) (course-read-source-file course *tests-file*)
      (course-read-and-eval-all (or text "") course (fm-language-name metadata) *student-pane*
                                :source *tests-file* :print-results-p nil :compilep t))))

(defun make-and-load-tests-string (tests)
  "Defines the test functions of TESTS in the current course, for the student's file. With the
tests frozen, the teacher's tests file is evaluated first, and the functions are kept as made."
  (when (and *tests-frozen-p* *tests-file* (embedded:os-probe-file *tests-file*))
    (%evaluate-teacher-tests-file))
  (let ((text (with-output-to-string (stream)
                (dolist (test tests) (print-test-defun test stream)))))
    (setf *tests-string* text)
    ;; A function of a test's name that a solution made beforehand is not taken for the test's.
    (dolist (test tests)
      (remhash (test-fun-name test) *test-functions*)
      (fmakunbound (test-fun-name test)))
    (unwind-protect
         (course-read-and-eval-all text (%test-course) (%student-language-name) *student-pane*)
      (dolist (test tests)
        (let ((name (test-fun-name test)))
          (when (fboundp name)
            (setf (gethash name *test-functions*) (fdefinition name))))))))

;;; ------------------------------------------------------------------------------------------
;;; Running tests

(defun %call-test-function (function-name output)
  ;; The student's code runs on the progress worker like any evaluation (killable); what it prints
  ;; to the standard output goes to OUTPUT, and from there into the report as data.
  (progress:call-with-progress
   (list :message (format nil "Evaluating Expression~c" (code-char 8230))
         :killablep t
         :handler-hook '%log-unexpected
         :initial-bindings (list (cons '*standard-output* output)
                                 (cons '*package* *package*)
                                 (cons '*readtable* *readtable*)))
   (lambda ()
     (handler-bind ((warning #'%muffle-system-warning))
       (translating-conditions (funcall (gethash function-name *test-functions* function-name)))))))

(defun %condition-as-report-data (condition)
  ;; The report is made whole first: condition reports print to a string stream of their own.
  (report-data-text (%condition-text-in-course condition)))

(defun test-eval (test)
  "Runs one test, writing its part of the report to the standard output; true when it passed.
What the test prints and the text of its error are written as report data. When the user aborts
it (the progress dialog's Abort), answers NIL and :ABORTED."
  (%with-course-printing
    (format t "~%~%Test ~a (~s): " (%printed-as-report-data (test-example-name test)) (test-fun-name test))
    (let ((output (make-report-data-stream)))
      ;; The abort of an endless test ends the run here, so the report of the finished tests stays.
      (restart-case
          (multiple-value-bind (outcome condition)
              (handler-case (if (%call-test-function (test-fun-name test) output) :passed :false)
                (serious-condition (condition) (values :error condition)))
            (write-string (report-data-stream-text output))
            (cond ((eq outcome :passed) (write-string "OK ") t)
                  (t (format t "~%Chyba při vyhodnocování výrazu:~%")
                     (let ((*print-readably* t) (*print-pretty* nil))
                       (handler-case (print (test-form test))
                         (error () (print (prin1-to-string (test-form test))))))
                     (format t "~%~%~a" (if condition (%condition-as-report-data condition) "Výsledek není True"))
                     nil)))
        (abort ()
          :report "Abort the test run."
          (write-string (report-data-stream-text output))
          (write-string "Přerušeno.")
          (values nil :aborted))))))

(defun %report-solution-load (stream)
  "The report's first lines: the errors of loading the solution and its refused test definitions."
  (dolist (text (reverse *solution-load-errors*))
    (format stream "~%~%Chyba při načítání řešení (zbytek souboru se nenačetl): ~a" text))
  (when (and *tests-frozen-p* *student-file* (not *solution-loaded-p*) (null *solution-load-errors*))
    (format stream "~%~%Chyba při načítání řešení: soubor řešení se nenačetl."))
  (dolist (name (reverse *refused-test-names*))
    (format stream "~%~%Řešení definuje test ~a: testy určuje jen učitelův soubor testů, definice se nepoužila." name)))

(defun tests-report (group)
  "Runs the tests of GROUP: the Czech report, and per test (example name passedp).
A group without tests counts as one failure, so that nothing tested never reads as success; a test
the user aborts counts as one and ends the run, whose report then says so."
  (let ((results '())
        (aborted nil))
    (values
     (with-output-to-string (*standard-output*)
       (%report-solution-load *standard-output*)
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

;;; ------------------------------------------------------------------------------------------
;;; The teacher's tests, frozen for each load

(defun load-teacher-tests (course printer)
  "Defines the tests of the teacher's tests file for this load of COURSE, read whole before any
solution code runs, and freezes them. The file's problems are reported as an error of its load."
  (unless (eq *teacher-tests-course* course)
    (clear-tests)
    (setf *teacher-tests-course* course)
    (let ((*current-course* course))
    (multiple-value-bind (tests problems) (read-tests-file *tests-file* :course course)
      (let ((*definition-location* (list :source *tests-file*)))
        (loop for (group example name expression) in tests
              do (define-test group example name expression)))
      (setf *tests-frozen-p* t)
      (when problems
        (with-printer (printer :print-results-p nil)
          (vx-error "The tests file cannot be read whole: ~{~a~^; ~}. " problems)))))))

(defmethod course-load-source :around ((course course) path &rest options
                                        &key (printer nil printer-p) context &allow-other-keys)
  ;; While testing, the tests file's load defines the frozen tests (its other expressions are
  ;; evaluated with the test functions, after the solution), and the student's file loads after
  ;; them, its errors kept for the report.
  (flet ((printer () (if printer-p printer (wrapped-context-eval-printer context))))
    (cond ((not *teacher-testing-p*) (call-next-method))
          ((%same-file-p path *tests-file*)
           (load-teacher-tests course (printer))
           (course-source-loaded course path)
           t)
          ((%same-file-p path *student-file*)
           (when *tests-file* (load-teacher-tests course (printer)))
           (handler-bind ((vx-serious-condition
                            (lambda (condition)
                              (let ((text (%condition-as-report-data condition)))
                                (unless (member text *solution-load-errors* :test #'string=)
                                  (push text *solution-load-errors*))))))
             (setf *solution-loaded-p* (and (apply #'call-next-method course path options) t))))
          (t (call-next-method)))))

(defun solution-load-problems ()
  "Whether the student's file did not load whole, and how many test definitions it tried."
  (values (and *tests-frozen-p* *student-file* (or (not *solution-loaded-p*) *solution-load-errors*) t)
          (length *refused-test-names*)))
