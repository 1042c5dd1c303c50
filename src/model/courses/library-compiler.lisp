;;; Compiling a course's library sources for their author: each source compiled and loaded in
;;; order (a later file builds on the earlier ones), with every warning the compiler gave, a
;;; function called but never defined and a macro used before its definition, each with its line.
;;; The teacher sees them in the build tool and in the load report of development mode; students
;;; load signed libraries already compiled and never see them.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(compile-library-sources compile-library-sources-for-author library-problem-line library-problem-kind library-problem-text
            library-problem-source format-library-problem)
          "MODEL"))

(defstruct (library-problem (:constructor %make-library-problem (source line kind text)))
  "One finding of a library compile: KIND is :ERROR, :WARNING or :STYLE-WARNING."
  source line kind text)

(defun format-library-problem (problem &optional (stream nil))
  "The problem as \"file:line: kind: text\", the form editors jump from."
  (format stream "~a:~a: ~a: ~a"
          (namestring (library-problem-source problem))
          (library-problem-line problem)
          (ecase (library-problem-kind problem)
            (:error "error") (:warning "warning") (:style-warning "style warning"))
          (string-right-trim '(#\Space #\Newline) (library-problem-text problem))))

;;; Positions and lines

(defun %source-text (source)
  (or (ignore-errors
       (with-open-file (in (embedded:os-pathname source) :external-format :utf-8)
         (let ((text (make-string (file-length in))))
           (subseq text 0 (read-sequence text in)))))
      ""))

(defun %skip-blanks-and-comments (text index)
  "The index of the first character at or after INDEX that starts a form."
  (loop
    (cond ((>= index (length text)) (return index))
          ((member (char text index) '(#\Space #\Tab #\Newline #\Return #\Page)) (incf index))
          ((char= (char text index) #\;)
           (setf index (or (position #\Newline text :start index) (length text))))
          ((and (char= (char text index) #\#) (< (1+ index) (length text))
                (char= (char text (1+ index)) #\|))
           (let ((end (search "|#" text :start2 (+ index 2))))
             (setf index (if end (+ end 2) (length text)))))
          (t (return index)))))

(defun %line-at (text index)
  (1+ (count #\Newline text :end (min index (length text)))))

(defun %name-line (text start name)
  "The line where NAME is called inside the form that starts at START, or the form's own line."
  (let* ((wanted (concatenate 'string "(" (symbol-name name)))
         (at (loop for hit = (search wanted text :start2 start :test #'char-equal)
                     then (search wanted text :start2 (1+ hit) :test #'char-equal)
                   while hit
                   when (let ((after (+ hit (length wanted))))
                          (or (>= after (length text))
                              (member (char text after) '(#\Space #\Tab #\Newline #\Return #\( #\)))))
                     return hit)))
    (%line-at text (or at start))))

;;; What a form calls

(defun %local-function-p (name environment)
  "True when NAME is a local function (FLET, LABELS) of the walker's ENVIRONMENT."
  (and (consp environment)
       (find name (cdr environment) :key (lambda (entry) (and (consp entry) (car entry))))))

(defun %unknown-calls (form)
  "The operators FORM calls that are, at this moment, neither functions nor macros."
  (let ((found '()))
    (ignore-errors
     (walker:walk-form
      form nil
      (lambda (subform context environment)
        (when (and (eq context :eval) (consp subform)
                   (symbolp (car subform)) (car subform)
                   ;; Generated names (a definition's inner function) are made when it runs.
                   (symbol-package (car subform))
                   (not (special-operator-p (car subform)))
                   (not (macro-function (car subform) environment))
                   (not (fboundp (car subform)))
                   (not (%local-function-p (car subform) environment)))
          (pushnew (car subform) found))
        subform)))
    found))

(defparameter *macro-defining-operators* '("DEFMACRO" "DEFVXMACRO" "DEFVXSOP" "DEFINE-SYMBOL-MACRO")
  "Names of the forms that define what the compiler must know before a use.")

(defun %defined-name (form)
  "The name and kind (:MACRO or :FUNCTION) that a top-level DEF... FORM defines, or NIL."
  (when (and (consp form) (symbolp (first form)) (consp (rest form)) (symbolp (second form))
             (second form)
             (let ((operator (symbol-name (first form))))
               (and (> (length operator) 3) (string= "DEF" operator :end2 3))))
    (values (second form)
            (if (member (symbol-name (first form)) *macro-defining-operators* :test #'string=)
                :macro
                :function))))

;;; The compile

(defun %condition-message (condition)
  "The text of CONDITION without the compiler's own heading."
  (or (and (typep condition 'simple-condition)
           (ignore-errors (apply #'format nil (simple-condition-format-control condition)
                                 (simple-condition-format-arguments condition))))
      (embedded:plain-condition-text condition)))

(defun %package-form-p (form)
  "True for (IN-PACKAGE ...) and (DEFPACKAGE ...): what the compiler does before reading on."
  (and (consp form) (member (first form) '(in-package defpackage))))

(defun %walk-library-text (text note-problem note-call note-definition)
  "Reads TEXT form by form as the compiler will, telling NOTE-CALL (name line) each call of an
operator that is, when its form comes, neither a function nor a macro, NOTE-DEFINITION (name
kind) each name a top-level form defines, in order, and NOTE-PROBLEM (kind line text) a form that
cannot be read. Package forms are evaluated so that the later forms read in their package."
  (let ((*package* *package*) (at 0) (marker (load-time-value (make-symbol "END"))))
    (with-input-from-string (stream text)
      (loop
        (let* ((begin (%skip-blanks-and-comments text at))
               (line (%line-at text begin))
               (form (handler-case (read stream nil marker)
                       (end-of-file ()
                         (funcall note-problem :error line "The expression that starts here is not finished. ")
                         (return))
                       (serious-condition (condition)
                         (funcall note-problem :error (%line-at text (max begin (1- (file-position stream))))
                                  (%condition-message condition))
                         (return)))))
          (when (eq form marker) (return))
          (setf at (file-position stream))
          (if (%package-form-p form)
              (handler-case (eval form)
                (serious-condition (condition)
                  (funcall note-problem :error line (%condition-message condition))))
              (progn
                (dolist (name (%unknown-calls form))
                  (funcall note-call name (%name-line text begin name)))
                (multiple-value-bind (name kind) (%defined-name form)
                  (when name (funcall note-definition name kind))))))))))

(defun %compile-one-library (source output text note-problem note-call note-definition)
  "Compiles SOURCE (whose text is TEXT) into OUTPUT, telling NOTE-PROBLEM (kind line text) each
finding, NOTE-CALL and NOTE-DEFINITION as %WALK-LIBRARY-TEXT does. Answers OUTPUT or NIL."
  (let* ((*definition-location* (list :source source))
         (*package* (find-package "MODEL"))
         (*readtable* (copy-readtable nil))
         (*compile-time-operators* '())
         (unreadable nil))
    (%walk-library-text text
                        (lambda (kind line message)
                          (setf unreadable t)
                          (funcall note-problem kind line message))
                        note-call note-definition)
    (unwind-protect
         (handler-bind ((warning
                          (lambda (condition)
                            (funcall note-problem (if (typep condition 'style-warning) :style-warning :warning)
                                     1 (%condition-message condition))
                            (let ((restart (find-restart 'muffle-warning condition)))
                              (when restart (invoke-restart restart))))))
           (handler-case (embedded:os-compile-file-atomically source output)
             (serious-condition (condition)
               ;; Told once: a form that cannot be read was told with its line already.
               (unless unreadable
                 (funcall note-problem :error 1 (%condition-message condition)))
               nil)))
      (restore-compile-time-operators *compile-time-operators*))))

(defun compile-library-sources (sources output-directory &key (load-function #'%load-library-file))
  "Compiles each of SOURCES (paths, in load order) into OUTPUT-DIRECTORY as NAME.wlib06 and loads
it with LOAD-FUNCTION before the next is compiled. Answers two values: the list of
(source . compiled path, :COMPILE-FAILED or :LOAD-FAILED) and the list of LIBRARY-PROBLEMs, in
file and line order."
  (let ((problems '()) (calls '()) (macros-so-far (make-hash-table)) (defined (make-hash-table))
        (results '()))
    (ensure-directories-exist (embedded:os-pathname output-directory))
    (dolist (source sources)
      (let* ((text (%source-text source))
             (output (merge-pathnames (make-pathname :name (pathname-name source) :type *library-file-type*)
                                      output-directory))
             (compiled
               (%compile-one-library
                source output text
                (lambda (kind line message)
                  (push (%make-library-problem source line kind message) problems))
                (lambda (name line)
                  ;; A macro of an earlier form is expanded by the compiler: no call.
                  (unless (gethash name macros-so-far)
                    (push (list name source line) calls)))
                (lambda (name kind)
                  (when (eq kind :macro) (setf (gethash name macros-so-far) t))
                  (unless (eq (gethash name defined) :macro) (setf (gethash name defined) kind))))))
        (unless (or compiled (find source problems :key #'library-problem-source :test #'equal))
          (push (%make-library-problem source 1 :error "The compiler refused the file. ") problems))
        (when compiled
          (handler-case (funcall load-function compiled)
            (serious-condition (condition)
              (push (%make-library-problem source 1 :error
                                           (format nil "Loading the compiled file failed: ~a"
                                                   (embedded:plain-condition-text condition)))
                    problems)
              (setf compiled :load-failed))))
        (push (cons source (or compiled :compile-failed)) results)))
    ;; A call the compiler took for a function call: fine when the function exists now.
    (loop for (name source line) in (reverse calls)
          for kind = (cond ((or (eq (gethash name defined) :macro) (macro-function name)) :macro)
                           ((or (fboundp name) (gethash name defined)) nil)
                           (t :undefined))
          when kind
            do (push (%make-library-problem
                      source line :warning
                      (if (eq kind :macro)
                          (format nil "~s is used before its definition, so it was compiled as a call of a function that does not exist; define a macro or special operator before the forms that use it. " name)
                          (format nil "The function ~s is called but never defined. " name)))
                     problems))
    (values (nreverse results)
            (stable-sort (nreverse problems)
                         (lambda (a b)
                           (let ((ia (position (library-problem-source a) sources :test #'equal))
                                 (ib (position (library-problem-source b) sources :test #'equal)))
                             (or (< ia ib)
                                 (and (= ia ib) (< (library-problem-line a) (library-problem-line b))))))))))

(defun call-in-library-course (name year function)
  "Calls FUNCTION with a current course for library code to load into: the current one, else a
course NAME of YEAR of its own (no mirror needed) at a lecture past every lecture gate."
  (if *current-course*
      (funcall function)
      (let* ((*local-sync-root* (or *local-sync-root* "/nonexistent-vx-library-course/"))
             (*local-student-root* (or *local-student-root* "/nonexistent-vx-library-course/"))
             (course (make-course :name name :year year :freezedp t)))
        (setf (slot-value course 'curr-lecture) most-positive-fixnum)
        (make-course-packages course)
        (set-current-course course)
        (unwind-protect (funcall function)
          (delete-current-course)))))

(defun compile-library-sources-for-author (sources output-directory &optional (course-name "LIBRARY") (year 2000))
  "COMPILE-LIBRARY-SOURCES of the namestrings SOURCES into the directory OUTPUT-DIRECTORY, for the
tools, in the course COURSE-NAME of YEAR when no course is current: answers (compiled namestrings,
NIL for a file that failed) and the problems as texts \"file:line: kind: text\"."
  (multiple-value-bind (results problems)
      (call-in-library-course
       course-name year
       (lambda ()
         (compile-library-sources (mapcar #'pathname sources)
                                  (pathname (let ((name (namestring output-directory)))
                                              (if (and (plusp (length name)) (char/= (char name (1- (length name))) #\/))
                                                  (concatenate 'string name "/")
                                                  name))))))
    (list (mapcar (lambda (entry) (and (pathnamep (cdr entry)) (namestring (cdr entry)))) results)
          (mapcar #'format-library-problem problems))))
