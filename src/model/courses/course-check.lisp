;;; A course checked for its author before any student starts it: the property list, every file's
;;; metadata line, every source read whole with the taught syntax, the library sources compiled
;;; with their warnings, the tests file read as the class check reads it, and the dependencies of
;;; every lecture. The course is laid out as the mirror holds it (under a root of its own); each
;;; finding is (file line kind text), FILE relative to the course folder, KIND :ERROR or :WARNING.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(check-laid-out-course check-laid-out-course-for-author) "MODEL"))

(defvar *course-check-findings* '())

(defun %finding (file line kind control &rest arguments)
  (push (list file line kind (apply #'format nil control arguments)) *course-check-findings*))

(defun %text-line-of (text needle)
  "The line of the first occurrence of NEEDLE in TEXT (any case), or 1."
  (let ((at (and needle (search needle text :test #'char-equal))))
    (if at (1+ (count #\Newline text :end at)) 1)))

(defun %whole-text (path)
  (let ((start (funcall '%read-text-file (namestring path) nil)))
    (if start
        (concatenate 'string (first start) (if (third start) (string #\Newline) "") (or (second start) ""))
        "")))

;;; The property list

(defun %academic-year-bounds (year)
  "The universal times between which a run of the academic year YEAR may start: from 1 June
before it (enrolment) to 1 September of the year after, when the next run begins."
  (values (encode-universal-time 0 0 0 1 6 year 0) (encode-universal-time 0 0 0 1 9 (1+ year) 0)))

(defun %check-plist (course)
  (let ((path (course-local-path course "plist.lisp")))
    (unless (embedded:os-probe-file path)
      (%finding "plist.lisp" 1 :warning "There is no plist.lisp: the course has no lectures, no start time and no dependency courses. ")
      (return-from %check-plist nil))
    (let ((text (%whole-text path)))
      (multiple-value-bind (plist ok) (utils::read-data-from-string text)
        (cond ((not ok)
               (%finding "plist.lisp" (%text-line-of text "(") :error
                         "The property list cannot be read (a parenthesis or a double quote is missing, or there is more than one expression): students' programs ignore the whole file. ")
               nil)
              ((not (utils::plistp plist))
               (%finding "plist.lisp" (%text-line-of text "(") :error
                         "This is not a property list (keys and values in pairs): students' programs ignore the whole file. ")
               nil)
              (t
               (loop for (key value) on plist by #'cddr
                     for line = (%text-line-of text (format nil "~s" key))
                     do (unless (%plist-entry-ok-p key value)
                          (%finding "plist.lisp" line :error "~s ~s is not valid here (~a); students' programs ignore it. "
                                    key value
                                    (case key
                                      (:start-time "a start time is a universal time: a whole number of seconds")
                                      ((:next-course-year) "a year is a number such as 2025")
                                      (:next-course "a course name is a string")
                                      (:last-lecture "a lecture is a positive whole number")
                                      (:lecture-names "a list of (number . \"title\") pairs")
                                      (:dependency-courses "a list of property lists such as (:NAME \"VX1\" :YEAR 2025)")
                                      (:file-sort-order "a list of file name patterns (strings)")
                                      (t "the program cannot use this value")))))
               (let ((start (getf plist :start-time)))
                 (cond ((null start)
                        (%finding "plist.lisp" 1 :warning "There is no :START-TIME: the course is never offered in the list of courses. "))
                       ((integerp start)
                        (multiple-value-bind (from to) (%academic-year-bounds (course-year course))
                          (unless (and (<= from start) (< start to))
                            (multiple-value-bind (s m h day month year) (decode-universal-time start 0)
                              (declare (ignore s m h))
                              (%finding "plist.lisp" (%text-line-of text ":START-TIME") :error
                                        ":START-TIME ~d is ~d-~2,'0d-~2,'0d, outside the academic year ~d/~d of the course: students ~:[never see this run~;see it only from then on~]. "
                                        start year month day (course-year course) (mod (1+ (course-year course)) 100)
                                        (>= start to))))))))
               (when (and (getf plist :next-course) (not (getf plist :next-course-year)))
                 (%finding "plist.lisp" (%text-line-of text ":NEXT-COURSE") :error
                           ":NEXT-COURSE needs :NEXT-COURSE-YEAR too: without it students are never moved on. "))
               plist))))))

(defun %check-dependency-courses (course plist)
  (let ((text (%whole-text (course-local-path course "plist.lisp"))))
    (dolist (entry (getf plist :dependency-courses))
      (when (utils::plistp entry)
        (let ((name (getf entry :name)) (year (getf entry :year)))
          (cond ((not (and (stringp name) (integerp year)))
                 (%finding "plist.lisp" (%text-line-of text ":DEPENDENCY-COURSES") :error
                           "The dependency course ~s needs a :NAME (a string) and a :YEAR (a number). " entry))
                ((not (embedded:os-probe-file
                       (merge-pathnames (make-pathname :directory (list :relative "courses" (princ-to-string year) name))
                                        (pathname *local-sync-root*))))
                 (%finding "plist.lisp" (%text-line-of text (format nil "~s" name)) :error
                           "The dependency course ~a of ~d was not found: students' programs load the course without it. "
                           name year))))))))

;;; Files: the metadata line and the text read whole

(defun %course-relative-name (course path)
  "PATH as the course author knows it: relative to the course folder (student files as student/...)."
  (let ((name (namestring path))
        (course-folder (namestring (course-local-path course)))
        (student-folder (namestring (course-student-local-path course))))
    (cond ((and (>= (length name) (length course-folder)) (string= course-folder name :end2 (length course-folder)))
           (subseq name (length course-folder)))
          ((and (>= (length name) (length student-folder)) (string= student-folder name :end2 (length student-folder)))
           (concatenate 'string "student/" (subseq name (length student-folder))))
          (t name))))

(defun %read-problem (course text first-line language)
  "The first expression of TEXT the course's syntax refuses: (line reason), or NIL."
  (let ((marker (load-time-value (make-symbol "END"))) (at 0))
    (%with-language-syntax (course language)
      (with-input-from-string (stream text)
        (loop
          (let ((begin (%skip-blanks-and-comments text at)))
            (handler-case
                (translating-conditions
                  (handler-case (when (eq (read-preserving-whitespace stream nil marker) marker)
                                  (return nil))
                    (end-of-file ()
                      (return (list (+ first-line (count #\Newline text :end begin))
                                    "The expression that starts here is not finished. ")))))
              (serious-condition (condition)
                (return (list (+ first-line (count #\Newline text :end (min (length text) (max 0 (1- (file-position stream))))))
                              (%condition-text-in-course condition)))))
            (setf at (file-position stream))))))))

(defun %check-source-file (course path &key (read-whole t))
  (let* ((name (%course-relative-name course path))
         (start (handler-case (funcall '%read-text-file (namestring path) nil)
                  (error (condition)
                    (%finding name 1 :error "~a" (embedded:plain-condition-text condition))
                    (return-from %check-source-file nil)))))
    (destructuring-bind (&optional line rest line-break-p not-utf-8-p) start
      (when not-utf-8-p
        (%finding name 1 :error "The file is not UTF-8 text. ")
        (return-from %check-source-file nil))
      (let ((text (or rest "")) (first-line 2) (language nil))
        (cond ((not (file-plist-line-p line))
               (%finding name 1 :warning "The file has no metadata line (#| varnix-plist: ... |#): it belongs to no course, so students can only read it and it is never loaded. ")
               (setf text (concatenate 'string (or line "") (if line-break-p (string #\Newline) "") text)
                     first-line 1))
              ((null (course-read-file-plist-line line))
               (%finding name 1 :error "The metadata line cannot be read: the file belongs to no course, so students can only read it and it is never loaded. "))
              (t
               (let ((metadata (course-parse-file-metadata course line)))
                 (setf language (fm-language-name metadata))
                 (unless (and (eql (fm-year metadata) (course-year course))
                              (stringp (fm-course metadata))
                              (string-equal (fm-course metadata) (course-name course)))
                   (%finding name 1 :warning "The metadata line gives the course ~a of ~a, not ~a of ~a: students can only read the file. "
                             (or (fm-course metadata) "(none)") (or (fm-year metadata) "(none)")
                             (course-name course) (course-year course)))
                 (unless (course-language-name-known-p course language)
                   (%finding name 1 :error "The language ~a is not a language of the course (the course library adds languages): students cannot evaluate the file. "
                             language)
                   (setf read-whole nil)))))
        (when read-whole
          (let ((problem (%read-problem course text first-line language)))
            (when problem
              (%finding name (first problem) :error "~a" (%without-error-heading (second problem))))))))))

(defun %without-error-heading (text)
  (let ((text (string-trim " " text)))
    (if (and (> (length text) 7) (string= "Error: " text :end2 7)) (subseq text 7) text)))

(defun %check-tests-file (course path)
  "The tests file read whole by the function the class check reads it with."
  (declare (ignore course))
  (let ((name (%course-relative-name *current-course* path)))
    (multiple-value-bind (tests problems warnings) (read-tests-file path :shown-path name)
      (dolist (text problems) (%finding-from-text name text :error))
      (dolist (text warnings) (%finding-from-text name text :warning))
      (when (and (null tests) (null problems))
        (%finding name 1 :warning "The file defines no test (DEFTEST group example name expression): a class check of any group finds nothing to run. ")))))

(defun %finding-from-text (name text kind)
  "A finding from a text \"NAME:LINE: reason\" (or \"NAME: reason\")."
  (let* ((prefix (concatenate 'string name ":"))
         (rest (if (and (>= (length text) (length prefix)) (string= prefix text :end2 (length prefix)))
                   (subseq text (length prefix))
                   text))
         (colon (position #\: rest))
         (line (and colon (ignore-errors (parse-integer rest :end colon)))))
    (%finding name (or line 1) kind "~a"
              (string-trim " " (if line (subseq rest (1+ colon)) rest)))))

;;; Dependencies

(defun %check-dependencies (course last-lecture)
  "The files that cannot load at some lecture, each reason once, at the lecture it first shows."
  (let ((seen (make-hash-table :test #'equal)))
    (loop for lecture from 1 to (max 1 last-lecture)
          do (setf (slot-value course 'curr-lecture) lecture)
             (let ((nodes (ignore-errors (course-dependency-nodes course))))
               (when nodes
                 (multiple-value-bind (graph reasons)
                     (source-dependency-graph nodes (mapcar #'file-struct-pathname nodes))
                   (declare (ignore graph))
                   (loop for (path . reason) in reasons
                         for text = (apply #'format nil (dependency-error-arguments reason))
                         for key = (list (namestring path) text)
                         unless (gethash key seen)
                           do (setf (gethash key seen) t)
                              (%finding (%course-relative-name course path) 1 :error "~a" text))))))))

;;; The whole check

(defun %course-source-files (course)
  (loop for folder in '("src/" "teacher/")
        append (mapcar #'pathname (funcall '%directory-files (namestring (course-local-path course folder)) "lisp"))))

(defun check-laid-out-course (root student-root year name library-sources library-output)
  "Checks the course NAME of YEAR laid out under ROOT (the mirror's root) with its student files
under STUDENT-ROOT/NAME/, after compiling and loading LIBRARY-SOURCES (namestrings, in load order)
into LIBRARY-OUTPUT. Answers the findings, each (file line kind text), in file and line order,
and the last lecture checked."
  (let* ((*course-check-findings* '())
         (*local-sync-root* root)
         (*local-student-root* student-root)
         (*course-plists* (make-hash-table :test 'equalp))
         (course (make-course :name name :year year :lecture 1 :freezedp t)))
    (set-current-course course)
    (let* ((plist (%check-plist course))
           (files (append (%course-source-files course)
                          (mapcar #'pathname (funcall '%directory-files
                                                      (namestring (course-student-local-path course)) "lisp"))))
           (last-lecture (max 1 (last-available-lecture course)
                              (or (loop for file in files
                                        for metadata = (ignore-errors (course-read-file-metadata course file))
                                        maximize (or (and metadata (integerp (fm-lecture metadata))
                                                          (fm-lecture metadata))
                                                     0))
                                  0))))
      (%check-dependency-courses course plist)
      (setf (slot-value course 'curr-lecture) last-lecture)
      (make-course-packages course)
      ;; The libraries define the course's operators and languages: the files are read after them.
      (when library-sources
        (multiple-value-bind (results problems)
            (compile-library-sources (mapcar #'pathname library-sources) (pathname library-output))
          (declare (ignore results))
          (dolist (problem problems)
            (push (list (namestring (library-problem-source problem)) (library-problem-line problem)
                        (if (eq (library-problem-kind problem) :error) :error :warning)
                        (format nil "~@[~a~]~a"
                                (and (eq (library-problem-kind problem) :style-warning) "Style warning: ")
                                (string-right-trim '(#\Space #\Newline) (library-problem-text problem))))
                  *course-check-findings*))))
      (dolist (file files)
        (if (string-equal (file-namestring file) "tests.lisp")
            (%check-tests-file course file)
            (%check-source-file course file)))
      (%check-dependencies course last-lecture)
      (values (stable-sort (reverse *course-check-findings*)
                           (lambda (a b) (or (string< (first a) (first b))
                                             (and (string= (first a) (first b)) (< (second a) (second b))))))
              last-lecture))))

(defun check-laid-out-course-for-author (root student-root year name library-sources library-output)
  "CHECK-LAID-OUT-COURSE for the tools: (findings last-lecture), each finding
(file line \"error\"|\"warning\" text)."
  (multiple-value-bind (findings last-lecture)
      (check-laid-out-course root student-root year name library-sources library-output)
    (list (mapcar (lambda (finding)
                    (list (first finding) (second finding) (string-downcase (symbol-name (third finding)))
                          (fourth finding)))
                  findings)
          last-lecture)))
