;;; The Lisp side of the C++ facade: every Lisp name that src/model/*.cpp calls or reads is in the
;;; export list below, which is the inventory (tools/check-layers.sh refuses a call from there to any
;;; other name). The entry points that exist only for the facade are defined here; the others are
;;; operations of the floors below, named here so the facade's reach can be read in one place.
;;; An evaluation from a window enters Lisp here: %FACADE-LISTENER-EVAL, %FACADE-EDITOR-EVAL,
;;; %FACADE-EVAL-ALL, %FACADE-LOAD-FILE and %FACADE-LOAD-REQUIRED-FILES run COURSE-EVAL,
;;; COURSE-READ-AND-EVAL-ALL or COURSE-LOAD-SOURCE(S) (language/evaluation.lisp, courses/loading.lisp).
(in-package "MODEL")

;; What an evaluation context prints goes to its window through the host function of evaluator.cpp.
(setf *context-write-function* '%context-write)

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(
            ;; Evaluation (evaluator.cpp), answering :COMPLETED, :FAILED, :ABORTED or :INCOMPLETE
            %facade-course-description %facade-editor-eval %facade-eval-all %facade-input-complete-p
            %facade-listener-eval %facade-listener-messages %facade-load-file
            %facade-load-required-files
            ;; Teacher mode and tests (teacher.cpp)
            %facade-check-tests-file %facade-make-and-load-tests %facade-run-tests
            %facade-set-student-pane %facade-start-testing %facade-teacher-mode-p
            %facade-tests-report clear-tests teacher-find-test-files teacher-init-testing
            teacher-mode-init
            ;; The plain listener (embedded_listener_backend.cpp)
            plain-evaluate plain-input-complete-p
            ;; Time travel (course_choice.cpp)
            make-time-travel-table time-travel-change time-travel-course-change
            time-travel-lecture-change time-travel-state time-travel-store time-travel-sync-courses
            time-travel-year-change
            ;; Language elements (language_elements.cpp)
            file-definition-sites lev-course-elements lev-definition-in-text lev-details-pieces
            lev-element-rows lev-element-source lev-indentation-rules lev-symbol-elements
            lev-trace-elements lev-undefine-elements store-definition-site-interval
            ;; File attributes and dependencies (file_attributes.cpp)
            fai-course-info fai-dependee-candidates fai-metadata-new-problems file-metadata-fields
            ;; The value inspector (value_inspection.cpp)
            *vi-top-level* vi-put-to-listener vi-rows vi-views
            ;; Editor texts (listener_backend.cpp)
            text-expression-at text-nearest-operator-name text-selected-symbol-name
            text-top-level-intervals
            ;; The course, its files and its session
            *current-course* course-file-cannot-compile-p course-file-read-only-p
            course-file-state-data course-file-tree-data course-read-source-file
            course-save-source-file course-symbol-syntax-text course-use-file-named
            current-course-language-name current-course-package-name current-course-summary
            elements-texts fm-language-name fm-lecture install-window-course-callbacks
            last-failure-location main-help-file make-eval-context make-file-metadata
            make-new-course make-new-course-file reset-course-plists)
          "MODEL"))

;;; ------------------------------------------------------------------------------------------
;;; Evaluation (model/evaluator.cpp). Each answers :COMPLETED, :FAILED (the error has
;;; been printed), :ABORTED ("Aborted." has been printed) or :INCOMPLETE (nothing was evaluated).

(defun %language-designator (name)
  (if (and (stringp name) (plusp (length name))) name nil))

(defun %muffle-printed-warning (warning)
  ;; At the outermost level a taught-language warning has been printed into the listener; it
  ;; must not also open a message box.
  (when (typep warning 'vx-warning)
    (let ((restart (find-restart 'muffle-warning warning)))
      (when restart (invoke-restart restart)))))

(defun %facade-run (context function)
  (let ((printer (wrapped-context-eval-printer context)))
    (setf *last-failure-location* nil
          *pending-failure-location* nil)
    (restart-case
        (handler-bind ((warning #'%muffle-printed-warning))
          (handler-case (progn (funcall function) :completed)
            (no-expression () :incomplete)
            ;; Where it failed is kept only when the evaluation ends with the error.
            (vx-serious-condition () (setf *last-failure-location* *pending-failure-location*) :failed)))
      (abort ()
        :report "Abandon this evaluation."
        (when printer
          (funcall printer (list "Aborted.") :kind :error :readablyp nil))
        :aborted))))

(defun %facade-listener-eval (context text language-name)
  (let ((language-name (%language-designator language-name)))
    (%facade-run
     context
     (lambda ()
       (let ((course *current-course*))
         (multiple-value-bind (expression end)
             (current-course-read text language-name context
                                  :eof-error-type 'no-expression :eof-error-args nil
                                  :junk-error-type 'vx-simple-error)
           (let ((*definition-location* (list :source :listener
                                              :interval (cons 0 end)
                                              :lecture (course-lecture course))))
             (course-eval expression course language-name context :listenerp t))))))))

(defun %facade-input-complete-p (text language-name)
  (handler-case
      (%with-language-syntax (*current-course* (%language-designator language-name))
        (vx-read-from-string text :eof-error-type 'no-expression :eof-error-args nil
                                  :junk-error-p nil)
        t)
    (no-expression () nil)
    (error () t)))

(defun %facade-editor-eval (context text position source language-name lecture)
  (let ((language-name (%language-designator language-name)))
    (%facade-run
     context
     (lambda ()
       (multiple-value-bind (expression interval)
           (current-course-read-at-pos text position language-name context)
         (let ((*definition-location* (list :source source :interval interval :lecture lecture)))
           (course-eval expression *current-course* language-name context)))))))

(defun %facade-eval-all (context text source language-name lecture)
  (%facade-run
   context
   (lambda ()
     (course-read-and-eval-all text *current-course* (%language-designator language-name) context
                               :source source :lecture lecture))))

(defun %facade-load-file (context path)
  "Evaluate All of a file: COURSE-LOAD-SOURCE, so the file counts as loaded and the callbacks run."
  (%facade-run
   context
   (lambda ()
     (course-load-source *current-course* (pathname path) :context context))))

(defun %facade-load-required-files (context path)
  "Load Required Files: the file and every file it depends on, in dependency order."
  (%facade-run
   context
   (lambda ()
     (course-load-sources *current-course* :context context :from-file (pathname path)))))

(defun %facade-listener-messages ()
  "The current course's listener messages as (kind texts) entries."
  (let ((course *current-course*))
    (and course
         (loop for (elements . options) in (course-listener-messages course)
               collect (list (getf options :kind :print)
                             (elements-texts elements (getf options :readablyp nil)))))))

(defun %facade-course-description ()
  (let ((course *current-course*))
    (if course
        (format nil "~a ~a, lecture ~a" (course-name course) (course-year course)
                (course-lecture course))
        "")))

;;; ------------------------------------------------------------------------------------------
;;; Teacher mode and tests (model/teacher.cpp)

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
