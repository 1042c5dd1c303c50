;;; A course's tests file read whole, before anything of it runs: every expression read with the
;;; course's syntax, its test definitions collected in order, and whatever keeps it from being
;;; read (a refused character, an unfinished expression, a malformed test definition) told as
;;; "FILE:LINE: reason". A class check stops on these rather than check nothing in silence.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(read-tests-file tests-file-problems tests-file-group-tests tests-file-first-definitions) "MODEL"))

(defun %test-definition-form-p (form)
  "True for a top-level (DEFTEST ...) form, whichever package its DEFTEST is read in."
  (and (consp form) (symbolp (car form)) (string= (symbol-name (car form)) "DEFTEST")))

(defun %line-of (text position first-line)
  (+ first-line (count #\Newline text :end (max 0 (min position (length text))))))

(defun %expression-start (text from)
  "Where the next expression of TEXT after FROM begins: past blanks and comments."
  (let ((at from) (end (length text)))
    (loop
      (loop while (and (< at end) (member (char text at) +whitespace-characters+)) do (incf at))
      (cond ((and (< at end) (char= (char text at) #\;))
             (setf at (or (position #\Newline text :start at) end)))
            ((and (< (1+ at) end) (char= (char text at) #\#) (char= (char text (1+ at)) #\|))
             (let ((close (search "|#" text :start2 (+ at 2))))
               (if close (setf at (+ close 2)) (return at))))
            (t (return at))))))

(defun %tests-file-text (path)
  "The text of the tests file after its metadata line, the number of its first line, the name of
its language (NIL: the course's default) and a problem text when it cannot be read as text."
  (let ((start (handler-case (funcall '%read-text-file (namestring path) nil)
                 (error (condition) (return-from %tests-file-text
                                      (values "" 1 nil (embedded:plain-condition-text condition)))))))
    (if (null start)
        (values "" 1 nil nil)
        (destructuring-bind (line rest line-break-p &optional not-utf-8-p) start
          (cond (not-utf-8-p (values "" 1 nil "the file is not UTF-8 text"))
                ((file-plist-line-p line)
                 (values (or rest "") 2
                         (fm-language-name (course-parse-file-metadata *current-course* line)) nil))
                (t (values (concatenate 'string line (if line-break-p (string #\Newline) "") (or rest ""))
                           1 nil nil)))))))

(defun read-tests-file (path &key (shown-path (namestring path)) (course *current-course*))
  "Reads the tests file at PATH whole in COURSE's syntax. Answers the test definitions in file
order, each (group example name expression line), a name defined again included (defining them
in order keeps the first), the problems that keep the file from being
read whole (texts \"FILE:LINE: reason\"; reading stops at the first refused expression) and the
warnings (a name defined again: the first definition counts)."
  (let ((tests '()) (problems '()) (warnings '()))
    (flet ((note (where line control &rest arguments)
             (let ((text (format nil "~a:~d: ~?" shown-path line control arguments)))
               (if (eq where :problem) (push text problems) (push text warnings)))))
      (multiple-value-bind (text first-line language unreadable) (%tests-file-text path)
        (when unreadable
          (note :problem 1 "~a" unreadable)
          (return-from read-tests-file (values '() (nreverse problems) '())))
        (let ((*current-course* course)
              (marker (load-time-value (make-symbol "END")))
              (at 0))
          (%with-language-syntax (course language)
            (with-input-from-string (stream text)
              (loop
                (let* ((begin (%expression-start text at))
                       (form (handler-case
                                 (translating-conditions
                                   ;; Caught before the translation: it says where the expression began.
                                   (handler-case (read-preserving-whitespace stream nil marker)
                                     (end-of-file ()
                                       (note :problem (%line-of text begin first-line)
                                             "the expression that starts here is not finished")
                                       (return))))
                               (serious-condition (condition)
                                 (note :problem (%line-of text (1- (file-position stream)) first-line)
                                       "~a" (%reason-text condition))
                                 (return)))))
                  (setf at (file-position stream))
                  (when (eq form marker) (return))
                  (when (%test-definition-form-p form)
                    (let ((line (%line-of text begin first-line)))
                      (cond ((not (and (%proper-list-p form) (= (length form) 5)))
                             (note :problem line "DEFTEST wants a group, an example, a name and an expression"))
                            (t (destructuring-bind (group example name expression) (rest form)
                                 (let ((earlier (find name tests :key #'third :test #'equalp :from-end t)))
                                   (when earlier
                                     (note :warning line "warning: the test name ~a was defined on line ~d already; that definition counts"
                                           (%printed-in-course name) (fifth earlier)))
                                   (push (list group example name expression line) tests)))))))))))))
      (values (nreverse tests) (nreverse problems) (nreverse warnings)))))

(defun %reason-text (condition)
  "The condition's message as a reason after \"FILE:LINE: \": without the taught errors' \"Error: \"."
  (let* ((text (string-trim " " (%condition-text-in-course condition)))
         (prefix "Error: "))
    (if (and (> (length text) (length prefix)) (string= prefix text :end2 (length prefix)))
        (subseq text (length prefix))
        text)))

(defun %printed-in-course (object)
  (let ((*print-readably* nil) (*print-pretty* nil))
    (if (and *current-course* (course-package *current-course*))
        (let ((*package* (course-package *current-course*)))
          (prin1-to-string object))
        (prin1-to-string object))))

(defun tests-file-first-definitions (tests)
  "TESTS without the definitions of a name defined before (the first definition counts)."
  (remove-duplicates tests :key #'third :test #'equalp :from-end t))

(defun tests-file-group-tests (tests group-text)
  "The tests of the group shown as GROUP-TEXT (its printed form), in file order, each name once."
  (let* ((shown (mapcar (lambda (test) (%printed-in-course (first test))) tests))
         (group (or (find group-text shown :test #'string=)
                    ;; As typed on a command line: "soucty" stands for the group SOUCTY.
                    (find group-text shown :test #'string-equal))))
    (remove-if-not (lambda (test) (and group (string= (%printed-in-course (first test)) group)))
                   (tests-file-first-definitions tests))))

(defun tests-file-problems (path &key (shown-path (namestring path)) group-text)
  "The problems of the tests file at PATH, and of the group GROUP-TEXT when given, as texts
\"FILE:LINE: reason\" (or \"FILE: reason\"), then the group's tests and the warnings."
  (multiple-value-bind (tests problems warnings) (read-tests-file path :shown-path shown-path)
    (let ((group-tests (and group-text (tests-file-group-tests tests group-text))))
      (when (and group-text (null problems) (null group-tests))
        (setf problems (list (format nil "~a: no test of group ~a (the file defines ~:[no test at all~;the groups ~:*~{~a~^, ~}~])"
                                     shown-path group-text
                                     (remove-duplicates (mapcar (lambda (test) (%printed-in-course (first test))) tests)
                                                        :test #'string= :from-end t)))))
      (values problems group-tests warnings))))
