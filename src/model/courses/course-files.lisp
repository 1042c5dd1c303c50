;;; Course files: the file metadata and its line, the course property list "plist.lisp" and its
;;; cache, listing, selecting and ordering a course's files, and reading and saving source files.
;;; Everything read from files is read as data: no read-time evaluation, no reader macro that
;;; runs code, bounded size and depth.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(file-metadata make-file-metadata copy-file-metadata fm-year fm-course fm-lecture
            fm-language-name fm-loadp fm-depends-on file-metadata-as-plist file-metadata-from-plist
            file-plist-line-p course-read-file-plist-line course-parse-file-metadata renamed-path-name
            course-read-source-file course-save-source-file course-read-file-metadata
            path-with-metadata get-course-plist course-all-files-and-metadata course-files
            course-src-test course-comparator course-default-files course-probe-file
            pairs-with-metadata-override course-file-read-only-p course-use-file
            file-struct make-file-struct file-struct-pathname file-struct-usedp
            file-struct-depends-on file-struct-loadp
            *default-file-sort-order* *course-plists*)
          "MODEL")
  (export '(utils::plistp utils::read-data-from-string utils::academic-year-of-time
            utils::current-academic-year)
          "UTILS"))

;;; ------------------------------------------------------------------------------------------
;;; Reading data

(defparameter +max-data-length+ (* 1024 1024) "Longest text read as data, in characters.")
(defparameter +max-data-depth+ 64 "Deepest nesting of lists read as data.")
(defparameter +max-data-digits+ 100
  "Longest run of digits read as data: reading a number of 900,000 digits takes half a minute.")

(defun %skip-block-comment (stream)
  ;; After "#|": skips to the matching "|#", nested comments included.
  (let ((depth 1) (previous nil))
    (loop
      (let ((char (read-char stream t nil t)))
        (cond ((and (eql previous #\|) (eql char #\#))
               (decf depth)
               (when (zerop depth) (return))
               (setf char nil))
              ((and (eql previous #\#) (eql char #\|))
               (incf depth)
               (setf char nil)))
        (setf previous char)))))

(defun %data-sharp-reader (stream char)
  (declare (ignore char))
  (let ((next (read-char stream nil nil t)))
    (if (eql next #\|)
        (progn (%skip-block-comment stream) (values))
        (error "The syntax #~a is not allowed in data. " (or next "")))))

(defun %make-data-readtable ()
  (let ((readtable (copy-readtable nil)))
    (set-macro-character #\# #'%data-sharp-reader t readtable)
    readtable))

(defvar *data-readtable* (%make-data-readtable)
  "The standard syntax without any dispatching \"#\" syntax except block comments.")

(defun %data-depth-within-limit-p (string start)
  "Checks the nesting of parentheses and the length of digit runs before the reader meets them."
  (let ((depth 0) (in-string nil) (in-bar nil) (escape nil) (in-comment nil) (i start)
        (end (length string)) (digits 0))
    (loop while (< i end)
          do (let ((char (char string i)))
               (if (and (digit-char-p char) (not in-string) (not in-bar) (not in-comment) (not escape))
                   (when (> (incf digits) +max-data-digits+)
                     (return-from %data-depth-within-limit-p nil))
                   (setf digits 0))
               (cond (escape (setf escape nil))
                     (in-comment (when (eql char #\Newline) (setf in-comment nil)))
                     ((eql char #\\) (setf escape t))
                     (in-string (when (eql char #\") (setf in-string nil)))
                     (in-bar (when (eql char #\|) (setf in-bar nil)))
                     ((eql char #\") (setf in-string t))
                     ((eql char #\|) (setf in-bar t))
                     ((eql char #\;) (setf in-comment t))
                     ((eql char #\() (incf depth)
                      (when (> depth +max-data-depth+) (return-from %data-depth-within-limit-p nil)))
                     ((eql char #\)) (decf depth))))
             (incf i))
    t))

(defun utils::read-data-from-string (string &key (start 0))
  "Reads one expression of the standard syntax from STRING as data. Returns the expression and T,
or NIL and NIL when the text holds no complete, acceptable expression."
  (handler-case
      (if (or (not (stringp string))
              (> (- (length string) start) +max-data-length+)
              (not (%data-depth-within-limit-p string start)))
          (values nil nil)
          (with-standard-io-syntax
            (let ((*readtable* *data-readtable*)
                  (*package* (find-package "VX-DATA"))
                  (*read-eval* nil))
              (values (read-from-string string t nil :start start) t))))
    (serious-condition () (values nil nil))))

(defun utils::plistp (object)
  "A proper list of even length whose keys are all symbols."
  (loop for tail = object then (cddr tail)
        do (cond ((null tail) (return t))
                 ((not (and (consp tail) (consp (cdr tail)) (symbolp (car tail)))) (return nil)))))

;;; ------------------------------------------------------------------------------------------
;;; File metadata

(defclass file-metadata (standard-object)
  ((year :initarg :year :initform nil :reader fm-year)
   (course :initarg :course :initform nil :reader fm-course)
   (lecture :initarg :lecture :initform nil :accessor fm-lecture)
   (language-name :initarg :language-name :initform nil :reader fm-language-name)
   (loadp :initarg :loadp :initform nil :accessor fm-loadp)
   (depends-on :initarg :depends-on :initform :previous :accessor fm-depends-on))
  (:documentation "Course, lecture, language and dependencies of a course file."))

(defstruct file-struct
  "A source file of a course as a node of the dependency graph."
  pathname usedp depends-on loadp)

(defun make-file-metadata (&key year course lecture language-name loadp (depends-on :previous))
  (make-instance 'file-metadata :year year :course course :lecture lecture
                                :language-name language-name :loadp loadp :depends-on depends-on))

(defun copy-file-metadata (metadata)
  (make-file-metadata :year (fm-year metadata) :course (fm-course metadata)
                      :lecture (fm-lecture metadata) :language-name (fm-language-name metadata)
                      :loadp (fm-loadp metadata)
                      :depends-on (let ((depends-on (fm-depends-on metadata)))
                                    (if (listp depends-on) (copy-list depends-on) depends-on))))

(defun file-metadata-as-plist (metadata)
  (let ((depends-on (fm-depends-on metadata)))
    (append (and (fm-year metadata) (list :year (fm-year metadata)))
            (and (fm-course metadata) (list :course (fm-course metadata)))
            (and (fm-lecture metadata) (list :lecture (fm-lecture metadata)))
            (and (fm-language-name metadata) (list :language (fm-language-name metadata)))
            (and (fm-loadp metadata) (list :loadp t))
            (and (not (eq depends-on :previous)) (list :depends-on depends-on)))))

(defmethod print-object ((metadata file-metadata) stream)
  (print-unreadable-object (metadata stream :type t)
    (format stream "~s" (file-metadata-as-plist metadata))))

(defun %string-list-p (value)
  (and (listp value) (ignore-errors (list-length value)) (every #'stringp value)))

(defun file-metadata-from-plist (plist)
  "The metadata of a line's property list. A value of the wrong kind counts as absent."
  (let ((year (getf plist :year))
        (course (getf plist :course))
        (lecture (getf plist :lecture))
        (language (getf plist :language))
        (depends-on (getf plist :depends-on :previous)))
    (make-file-metadata :year (and (integerp year) year)
                        :course (and (stringp course) course)
                        :lecture (and (integerp lecture) lecture)
                        :language-name (and (stringp language) language)
                        :loadp (and (getf plist :loadp) t)
                        :depends-on (if (or (eq depends-on :previous) (%string-list-p depends-on))
                                        depends-on
                                        :previous))))

(defparameter +metadata-marker+ "#| varnix-plist:")

(defun file-plist-line-p (line)
  (let ((marker +metadata-marker+))
    (and (stringp line)
         (>= (length line) (length marker))
         (string= marker line :end2 (length marker)))))

(defparameter +max-metadata-line-length+ 65536)

(defun %package-prefix-free-p (string start)
  "True when no symbol in STRING from START is written with a package prefix (keywords aside), so
reading it as data interns nothing into the program's packages."
  (let ((in-string nil) (in-bar nil) (escape nil) (in-comment nil) (comment-depth 0) (in-token nil)
        (previous nil))
    (loop for i from start below (length string)
          for char = (char string i)
          do (cond (escape (setf escape nil in-token t))
                   (in-comment (when (eql char #\Newline) (setf in-comment nil)))
                   ((plusp comment-depth)
                    (cond ((and (eql previous #\|) (eql char #\#)) (decf comment-depth) (setf char nil))
                          ((and (eql previous #\#) (eql char #\|)) (incf comment-depth) (setf char nil))))
                   (in-string (cond ((eql char #\\) (setf escape t in-token nil))
                                    ((eql char #\") (setf in-string nil))))
                   (in-bar (cond ((eql char #\\) (setf escape t))
                                 ((eql char #\|) (setf in-bar nil in-token t))))
                   ((and (eql char #\|) (eql previous #\#)) (setf comment-depth 1 in-token nil char nil))
                   ((eql char #\\) (setf escape t))
                   ((eql char #\") (setf in-string t in-token nil))
                   ((eql char #\|) (setf in-bar t))
                   ((eql char #\;) (setf in-comment t in-token nil))
                   ((eql char #\:) (when in-token (return-from %package-prefix-free-p nil)) (setf in-token t))
                   ((or (member char '(#\( #\) #\' #\` #\,)) (member char +whitespace-characters+))
                    (setf in-token nil))
                   (t (setf in-token t)))
             (setf previous char))
    t))

(defun %read-plist-line (line)
  "The property list of a metadata line and whether the line read as one."
  (if (and (file-plist-line-p line) (<= (length line) +max-metadata-line-length+)
           (%package-prefix-free-p line (length +metadata-marker+)))
      (multiple-value-bind (plist ok) (utils::read-data-from-string line :start (length +metadata-marker+))
        (if (and ok (utils::plistp plist)) (values plist t) (values nil nil)))
      (values nil nil)))

(defun course-read-file-plist-line (line)
  "The property list of a metadata line, or NIL when it does not read as one."
  (values (%read-plist-line line)))

(defun %text-file-name (path-or-name)
  "Name and type of a path or a name: the text after the last \"/\"."
  (let* ((text (if (pathnamep path-or-name) (file-namestring path-or-name) path-or-name))
         (slash (position #\/ text :from-end t)))
    (if slash (subseq text (1+ slash)) text)))

(defun %text-file-stem (path-or-name)
  (let* ((name (%text-file-name path-or-name))
         (dot (position #\. name :from-end t)))
    (if (and dot (plusp dot)) (subseq name 0 dot) name)))

(defun renamed-path-name (path rename-list)
  "The name part of PATH with each (old . new) pair of RENAME-LIST applied once, in order, to the
first occurrence of old; the second value tells whether any pair applied."
  (if (if (pathnamep path)
          (null (pathname-name path))
          (or (zerop (length path)) (eql (char path (1- (length path))) #\/)))
      (values (pathname "") nil)
      (let ((name (if (pathnamep path) (pathname-name path) (%text-file-stem path)))
            (applied nil))
        (dolist (pair rename-list)
          (when (and (consp pair) (stringp (car pair)) (stringp (cdr pair)) (plusp (length (car pair))))
            (let ((at (search (car pair) name)))
              (when at
                (setf name (concatenate 'string (subseq name 0 at) (cdr pair)
                                        (subseq name (+ at (length (car pair)))))
                      applied t)))))
        (values name applied))))

(defgeneric course-parse-file-metadata (course line))
(defgeneric course-read-source-file (course source &optional metadata-only-p))
(defgeneric course-save-source-file (course path text metadata))
(defgeneric course-read-file-metadata (course path))
(defgeneric path-with-metadata (course path))
(defgeneric get-course-plist (course))
(defgeneric course-all-files-and-metadata (course types))
(defgeneric course-files (source &key &allow-other-keys))
(defgeneric course-src-test (course path metadata lecture outside-course))
(defgeneric course-default-files (course))
(defgeneric course-probe-file (course name))
(defgeneric course-file-read-only-p (course path &optional metadata))
(defgeneric course-use-file (course path))

(defmethod course-parse-file-metadata (course line)
  (let ((metadata (file-metadata-from-plist (course-read-file-plist-line line))))
    (when (listp (fm-depends-on metadata))
      (let ((renames (and course (course-rename-files course))))
        (setf (fm-depends-on metadata)
              (mapcar (lambda (name) (values (renamed-path-name name renames)))
                      (fm-depends-on metadata)))))
    metadata))

;;; ------------------------------------------------------------------------------------------
;;; Reading and saving source files

(define-condition course-file-io-error (file-error)
  ((reason :initarg :reason :initform nil :reader course-file-io-error-reason))
  (:report (lambda (condition stream)
             (format stream "~a" (or (course-file-io-error-reason condition) "The file cannot be used."))))
  (:documentation "A course file could not be read or written; the report gives the cause in words."))

(defvar *%reported-damaged-files* (make-hash-table :test 'equal)
  "Files whose damaged metadata line was reported already: listings read the line again and again.")

(defun %report-damaged-line (line where)
  (unless (nth-value 1 (%read-plist-line line))
    (unless (gethash where *%reported-damaged-files*)
      (setf (gethash where *%reported-damaged-files*) t)
      (%log "The metadata line of ~a does not read; the file gets the default metadata." where))))

(defun %read-rest-of-stream (stream)
  (with-output-to-string (out)
    (let ((buffer (make-string 4096)))
      (loop for n = (read-sequence buffer stream)
            while (plusp n)
            do (write-string buffer out :end n)))))

(defmethod course-read-source-file (course source &optional metadata-only-p)
  (if (streamp source)
      (multiple-value-bind (line missing-newline-p) (read-line source nil nil)
        (cond ((null line) (values nil (make-file-metadata)))
              ((file-plist-line-p line)
               (%report-damaged-line line "a stream")
               (values (and (not metadata-only-p) (%read-rest-of-stream source))
                       (course-parse-file-metadata course line)))
              (t (values (and (not metadata-only-p)
                              (concatenate 'string line (if missing-newline-p "" (string #\Newline))
                                           (%read-rest-of-stream source)))
                         (make-file-metadata)))))
      (let* ((name (namestring (merge-pathnames source)))
             (start (funcall '%read-text-file name metadata-only-p)))
        (if (null start)
            (values nil (make-file-metadata))
            (destructuring-bind (line rest line-break-p &optional not-utf-8-p) start
              ;; A third value tells that the bytes are not UTF-8: the text shown is not the file.
              (if (file-plist-line-p line)
                  (progn (%report-damaged-line line name)
                         (values (and (not metadata-only-p) rest)
                                 (course-parse-file-metadata course line)
                                 not-utf-8-p))
                  (values (and (not metadata-only-p)
                               (concatenate 'string line (if line-break-p (string #\Newline) "") rest))
                          (make-file-metadata)
                          not-utf-8-p)))))))

(defun %metadata-line (metadata &optional crlf-p)
  (with-standard-io-syntax
    (let ((*print-readably* nil) (*print-pretty* nil))
      (format nil "#| varnix-plist: ~s |#~:[~;~c~]~%" (file-metadata-as-plist metadata) crlf-p #\Return))))

(defun %crlf-text-p (text)
  "True when the text's first line ends with CR LF: its metadata line ends the same way."
  (let ((lf (and (stringp text) (position #\Newline text))))
    (and lf (plusp lf) (char= (char text (1- lf)) #\Return))))

(defmethod course-save-source-file (course path text metadata)
  ;; The whole file is replaced at once: a temporary file in the same folder renamed over it.
  (funcall '%write-source-file (namestring (merge-pathnames path))
           (concatenate 'string (%metadata-line metadata (%crlf-text-p text)) (or text "")))
  path)

(defun %leading-integer (name)
  (and (stringp name) (values (parse-integer name :junk-allowed t))))

(defmethod course-read-file-metadata (course path)
  (if (string-equal (pathname-type path) "pdf")
      (make-file-metadata :year (course-year course) :course (course-name course)
                          :lecture (%leading-integer (pathname-name path)))
      (nth-value 1 (course-read-source-file course path t))))

(defmethod path-with-metadata (course path)
  (cons path (course-read-file-metadata course path)))

;;; ------------------------------------------------------------------------------------------
;;; The course property list

(defvar *course-plists* (make-hash-table :test 'equalp)
  "Property lists of the courses asked for during this run, keyed by (year name), any case.")

(defun %plist-entry-ok-p (key value)
  (case key
    (:start-time (integerp value))
    (:next-course-year (%valid-year-p value))
    (:next-course (%valid-course-name-p value))
    (:last-lecture (%valid-lecture-p value))
    (:lecture-names (and (listp value) (ignore-errors (list-length value))
                         (every (lambda (pair) (and (consp pair) (%valid-lecture-p (car pair))
                                                    (stringp (cdr pair))))
                                value)))
    (:dependency-courses (and (listp value) (ignore-errors (list-length value))
                              (every #'utils::plistp value)))
    (:file-sort-order (%string-list-p value))
    (t t)))

(defun %clean-course-plist (plist where)
  "Drops the entries whose values the program cannot use, with a log line each."
  (loop for (key value) on plist by #'cddr
        if (%plist-entry-ok-p key value) nconc (list key value)
        else do (%log "Ignoring ~s ~s in ~a." key value where)))

(defun %report-damaged-plist (format-control name)
  ;; A damaged plist.lisp is the course author's fault and worth a report: it goes to the error log
  ;; (once per course and run, as the property list is cached) as well as to standard error.
  (%log format-control name)
  (utils::%log-error-quietly
   (make-condition 'simple-error :format-control format-control :format-arguments (list name)))
  ;; The student would otherwise find the course empty at lecture 0 with no word why.
  (utils:user-warn "The course's description could not be read (~a): the course opens without its lectures. Please tell your teacher. "
                   name))

(defun %read-course-plist-file (path)
  (let* ((name (namestring path))
         (start (handler-case (funcall '%read-text-file name nil)
                  (file-error () (%log "Cannot read ~a; the course has no property list." name)
                    (return-from %read-course-plist-file nil))))
         (text (and start (concatenate 'string (first start) (if (third start) (string #\Newline) "")
                                       (second start)))))
    (multiple-value-bind (plist ok) (utils::read-data-from-string (or text ""))
      (cond ((not ok)
             (%report-damaged-plist "~a does not hold a readable property list; the course has none. " name)
             nil)
            ((not (utils::plistp plist))
             (%report-damaged-plist "~a does not hold a property list; the course has none. " name)
             nil)
            (t (%clean-course-plist plist name))))))

(defmethod get-course-plist ((course course))
  (let ((key (%course-key course)))
    (multiple-value-bind (plist found) (gethash key *course-plists*)
      (if found
          plist
          (progn
            (%mirror (course-subpath course))
            (let ((file (course-local-path course "plist.lisp")))
              (setf (gethash key *course-plists*)
                    (and (embedded:os-probe-file file) (%read-course-plist-file file)))))))))

;;; ------------------------------------------------------------------------------------------
;;; Listing, selecting and ordering

(defparameter *default-file-sort-order*
  '("*_lecture.pdf" "*.pdf" "*_src.lisp" "*_examples.lisp" "*_excercises.lisp" "tests.lisp" "student.lisp"))

(defun %listed-files (directory type)
  (mapcar #'pathname (funcall '%directory-files (namestring directory) type)))

(defun %pairs-of (course paths)
  (mapcar (lambda (path)
            (handler-case (path-with-metadata course path)
              (file-error ()
                (%log "Cannot read ~a; it is listed without metadata." (namestring path))
                (cons path (make-file-metadata)))))
          paths))

(defmethod course-all-files-and-metadata ((course course) types)
  (append (and (member :pdf types)
               (%pairs-of course (%listed-files (course-local-path course "lectures/") "pdf")))
          (and (member :lisp types)
               (let ((own (append (%pairs-of course (%listed-files (course-local-path course "src/") "lisp"))
                                  (%pairs-of course (%listed-files (course-student-local-path course) "lisp"))))
                     (testing (and *teacher-testing-p* (testing-files-and-metadata course))))
                 ;; While testing, the test files stand for the course's files of the same name.
                 (append (remove-if (lambda (pair)
                                      (member (%text-file-name (car pair)) testing
                                              :key (lambda (test) (%text-file-name (car test)))
                                              :test #'string-equal))
                                    own)
                         testing)))))

(defun %belongs-p (metadata name year)
  (and (fm-year metadata) (fm-course metadata)
       (eql (fm-year metadata) year)
       (string-equal (fm-course metadata) name)))

(defun %check-lecture-selector (lecture)
  (unless (or (member lecture '(t nil :numbered :no :current)) (integerp lecture))
    (error "Invalid parameter :lecture in call to course-file. ")))

(defmethod course-src-test ((course course) path metadata lecture outside-course)
  (%check-lecture-selector lecture)
  (if (%belongs-p metadata (course-name course) (course-year course))
      (let ((l (fm-lecture metadata))
            (c (course-lecture course)))
        (case lecture
          ((t) (or (null l) (<= l c)))
          (:numbered (and l (<= l c)))
          (:no (null l))
          (:current (eql l c))
          ((nil) nil)
          (t (and l (= l lecture) (<= lecture c)))))
      (eq outside-course t)))

(defun %wildcard-match-p (pattern text)
  "Matches TEXT against PATTERN, \"*\" standing for any run of characters; case is ignored."
  ;; Greedy with a return to the last star: a star never needs to give back what a later star
  ;; can take, so the work is at most pattern length times text length, never exponential.
  (let ((plen (length pattern)) (tlen (length text))
        (p 0) (i 0) (star nil) (star-i 0))
    (loop
      (cond ((and (< p plen) (eql (char pattern p) #\*))
             (setf star p star-i i p (1+ p)))
            ((and (< p plen) (< i tlen) (char-equal (char pattern p) (char text i)))
             (incf p) (incf i))
            ((and (= p plen) (= i tlen)) (return t))
            ((and star (< star-i tlen))
             (setf star-i (1+ star-i) i star-i p (1+ star)))
            (t (return nil))))))

(defun %file-rank (path sort-order)
  (let ((name (%text-file-name (if (pathnamep path) path (pathname path)))))
    (or (position-if (lambda (pattern) (%wildcard-match-p pattern name)) sort-order) 100)))

(defun course-comparator (course-name course-year sort-order)
  ;; Each file's rank and name are computed once per comparator, not at every comparison.
  (let ((known (make-hash-table :test 'eq)))
    (flet ((rank-and-name (pair)
             (let ((path (car pair)))
               (or (gethash path known)
                   (setf (gethash path known)
                         (cons (%file-rank path sort-order) (%text-file-name path)))))))
      (%course-comparator course-name course-year #'rank-and-name))))

(defun %course-comparator (course-name course-year rank-and-name)
  (flet ((by-name (a b)
           (destructuring-bind (ra . na) (funcall rank-and-name a)
             (destructuring-bind (rb . nb) (funcall rank-and-name b)
               (cond ((< ra rb) t)
                     ((> ra rb) nil)
                     (t (and (string< na nb) t)))))))
    (lambda (a b)
      (let ((a-in (%belongs-p (cdr a) course-name course-year))
            (b-in (%belongs-p (cdr b) course-name course-year)))
        (cond ((and a-in (not b-in)) t)
              ((and b-in (not a-in)) nil)
              ((not a-in) (by-name a b))
              (t (let ((la (fm-lecture (cdr a)))
                       (lb (fm-lecture (cdr b))))
                   (cond ((eql la lb) (by-name a b))
                         ((null la) t)
                         ((null lb) nil)
                         (t (< la lb))))))))))

(defmethod course-files ((course course) &rest keywords &key type types &allow-other-keys)
  (apply #'course-files
         (course-all-files-and-metadata course (or types (if type (list type) '(:pdf :lisp))))
         :course course keywords))

(defmethod course-files ((pairs list) &key (lecture :numbered) outside-course to-file included
                                        (course *current-course*) type types)
  (declare (ignore type types))
  (%check-lecture-selector lecture)
  (let* ((selected (remove-if-not (lambda (pair)
                                    (course-src-test course (car pair) (cdr pair) lecture outside-course))
                                  pairs))
         (order (getf (course-plist course) :file-sort-order *default-file-sort-order*))
         (sorted (stable-sort (copy-list selected)
                              (course-comparator (course-name course) (course-year course) order))))
    (when to-file
      (let* ((wanted (%text-file-name to-file))
             (at (position-if (lambda (pair) (string-equal (%text-file-name (car pair)) wanted)) sorted)))
        (unless at
          (error "File ~s not found in course. " to-file))
        (setf sorted (subseq sorted 0 (if included (1+ at) at)))))
    (values (mapcar #'car sorted) (mapcar #'cdr sorted))))

(defmethod course-default-files ((course course))
  (values (course-files course :type :lisp :lecture :current)))

(defmethod course-probe-file ((course course) name)
  (let ((file-name (%text-file-name name)))
    (cond ((not (%valid-course-name-p file-name))
           (%log "~s is not a file name of a course." name)
           nil)
          (t (let ((path (let ((p (pathname file-name)))
                           (if (pathname-type p) p (make-pathname :type "lisp" :defaults p)))))
               (or (embedded:os-probe-file (merge-pathnames path (course-local-path course "src/")))
                   (embedded:os-probe-file (merge-pathnames path (course-student-local-path course)))))))))

(defun pairs-with-metadata-override (pairs path metadata)
  (let ((name (%text-file-name path)))
    (mapcar (lambda (pair)
              (if (string-equal (%text-file-name (car pair)) name)
                  (cons path metadata)
                  pair))
            pairs)))

(defun %in-app-data-path-p (path)
  (let ((root (cond (*app-data-root* (pathname *app-data-root*))
                    ((fboundp 'in-app-data-path-p)
                     (return-from %in-app-data-path-p
                       (funcall 'in-app-data-path-p (namestring (merge-pathnames path)))))
                    (t (return-from %in-app-data-path-p nil)))))
    (let ((file (namestring (or (embedded:os-probe-file path) (merge-pathnames path))))
          (dir (namestring (or (embedded:os-probe-file root) root))))
      (and (<= (length dir) (length file)) (string= dir file :end2 (length dir))))))

(defmethod course-file-read-only-p ((course course) path &optional metadata)
  (cond ((%in-app-data-path-p path) :system)
        ((not (%belongs-p (or metadata (course-read-file-metadata course path))
                          (course-name course) (course-year course)))
         :course)
        (t nil)))

(defmethod course-use-file ((course course) path)
  (setf (course-new-files course) (remove path (course-new-files course) :test #'equalp)))
