;;; Courses: the course record and its per-course class, creation and initialisation, following the
;;; calendar, lectures, academic years, the year and course lists, the course's places on disk and
;;; the current course. Course libraries adapt the system by specialising the generic operations
;;; below on their per-course class; the methods here are the defaults.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(course *current-course* *teacher-mode-p* *teacher-testing-p*
            course-name course-year course-lecture course-freezed-p course-plist course-languages
            course-dependency-courses course-loaded-sources course-new-files course-loaded-files
            course-listener-messages course-print-variables course-print-values course-rename-files
            course-before-eval-callback course-after-eval-callback course-before-load-file-callback
            course-after-load-file-callback course-source-unloaded-callback
            make-course make-dependency-course make-dependency-courses init-dependency-courses
            course-init-from-args course-init-from-prefs course-init-from-course course-store-to-prefs
            course-values course-load-plist course-update-time last-course course-start-time
            course-equal-p current-course current-course-by-class-name set-current-course
            delete-current-course make-new-current-course make-new-course current-lecture course-load
            lecture-names lecture-title last-lecture last-available-lecture course-print-lecture
            years-with-course year-course-directories year-courses make-or-get-course-list
            course-subpath course-local-path course-remote-path course-student-subpath
            course-student-local-path course-student-remote-path
            *course-synced-subdirectories*)
          "MODEL"))

;;; ------------------------------------------------------------------------------------------
;;; Global state

(defvar *current-course* nil "The current course, or NIL before start-up has made one.")
(defvar *teacher-mode-p* nil "True while the program runs in teacher mode.")
(defvar *teacher-testing-p* nil "True once the teacher has started testing: test files join the course files.")

(defvar *course-synced-subdirectories* '("library/" "src/")
  "Subdirectories of a course directory mirrored with every course load.")

(defvar *course-mirror-function* '%mirror-with-sync
  "The mirror of the course server: a function of a relative directory namestring
(\"courses/2025/\") and the keywords :DEPTH and :DELETE-SPARE-P that makes the local mirror of that
directory current. NIL: nothing is fetched and the local mirror is used as it is (tests, tools).")

(defvar *course-progress-function* '%call-with-course-progress
  "Runs a long course operation behind the progress dialog: a function of a message and a thunk
returning the thunk's values. NIL: the thunk is called directly.")

;;; Roots of the places. Tests (and tools) may set the overrides to plain directories; otherwise
;;; the shell's path operations are used.
(defvar *local-sync-root* nil "Directory namestring used instead of LOCAL-SYNC-PATH when set.")
(defvar *local-student-root* nil "Directory namestring used instead of LOCAL-STUDENT-PATH when set.")
(defvar *app-data-root* nil "Directory namestring used instead of APP-DATA-PATH when set.")
(defvar *remote-root-override* nil
  "Server root text (\"http://host:port/varnix/\") used instead of REMOTE-SYNC-PATH when set.")

(defvar *%course-chain* nil
  "Courses, as (year name) keys, whose successors or dependency courses are being made: stops cycles.")

;;; ------------------------------------------------------------------------------------------
;;; Small helpers

(defun %log (format-control &rest arguments)
  "Reports bad course input (a damaged file, a bad name) without stopping the program."
  (let ((text (handler-case (apply #'format nil format-control arguments)
                (error () format-control))))
    (if (fboundp '%log-bad-input)
        (funcall '%log-bad-input text)
        (format *error-output* "~&varnix courses: ~a~%" text))))

(defun %valid-course-name-p (name)
  "A course name is one path component and may name a directory, a package and a class."
  (and (stringp name)
       (<= 1 (length name) 100)
       (funcall '%valid-path-component-p name)))

(defun %valid-year-p (year)
  (and (integerp year) (<= 1900 year 9999)))

(defun %valid-lecture-p (lecture)
  (and (integerp lecture) (<= 0 lecture 10000)))

(defun %non-empty-p (value)
  (not (or (null value) (and (stringp value) (zerop (length value))))))

(defun %course-key (course)
  (list (course-year course) (course-name course)))

(defun %now ()
  (get-universal-time))

(defun %started-p (course &key strictly)
  "True when the course's start time has come (STRICTLY: lies before now). A course without a
numeric start time has not started."
  (let ((start (course-start-time course)))
    (cond ((null start) nil)
          ((not (integerp start))
           (%log "Start time ~s of course ~a/~a is not a number; the course counts as not started."
                 start (course-year course) (course-name course))
           nil)
          (strictly (< start (%now)))
          (t (<= start (%now))))))

;;; ------------------------------------------------------------------------------------------
;;; Preferences ("MODEL" "Course"): "Year", "Name", "Current Lecture", "Freezed".

(defun %course-preference (key default)
  (user-preference-with-default '("MODEL" "Course") key :default default))

(defun %set-course-preference (key value)
  (setf (user-preference-with-default '("MODEL" "Course") key) value))

;;; ------------------------------------------------------------------------------------------
;;; Academic year

(defun utils::academic-year-of-time (universal-time)
  "The academic year of a moment: its calendar year from September on, the year before until August."
  (multiple-value-bind (second minute hour day month year) (decode-universal-time universal-time)
    (declare (ignore second minute hour day))
    (if (>= month 9) year (1- year))))

;; UTILS:CURRENT-ACADEMIC-YEAR itself is the shell's (the same rule on the program's clock).
(defun current-academic-year ()
  (funcall 'utils::current-academic-year))

;;; ------------------------------------------------------------------------------------------
;;; The course record

(defclass course (standard-object)
  ((course-name :initform "VX1" :reader course-name)
   (course-year :initform 2024 :reader course-year)
   (curr-lecture :initform 1 :reader course-lecture)
   (freezedp :initform t :reader course-freezed-p)
   (course-plist :initform nil :reader course-plist)
   (languages :initform nil :accessor course-languages)
   (dependency-courses :initform nil :accessor course-dependency-courses)
   (course-loaded-sources :initform nil :accessor course-loaded-sources)
   ;; (list . EQUALP table) of the loaded sources, valid while the list is that same list.
   (loaded-sources-index :initform nil :accessor %course-loaded-sources-index)
   (new-files :initform nil :accessor course-new-files)
   (loaded-files :initform nil :reader course-loaded-files)
   (lsn-msgs :initform nil :accessor course-listener-messages)
   (print-vars :initform nil :accessor course-print-variables)
   (print-vals :initform nil :accessor course-print-values)
   (rename-files :initform nil :initarg :rename-files :reader course-rename-files)
   (before-eval-callback :initform nil :accessor course-before-eval-callback)
   (after-eval-callback :initform nil :accessor course-after-eval-callback)
   (before-load-file-callback :initform nil :accessor course-before-load-file-callback)
   (after-load-file-callback :initform nil :accessor course-after-load-file-callback)
   (source-unloaded-callback :initform nil :accessor course-source-unloaded-callback))
  (:documentation "One run of a taught subject in one academic year."))

(defmethod print-object ((course course) stream)
  (print-unreadable-object (course stream)
    (format stream "~a ~a/~a" (class-name (class-of course)) (course-year course) (course-name course))))

(defgeneric course-init-from-args (course &key name year lecture freezedp &allow-other-keys))
(defgeneric course-init-from-prefs (course))
(defgeneric course-init-from-course (course from-course))
(defgeneric course-store-to-prefs (course))
(defgeneric course-values (course))
(defgeneric course-load-plist (course))
(defgeneric course-update-time (course))
(defgeneric last-course (course))
(defgeneric course-start-time (course))
(defgeneric course-equal-p (course other))
(defgeneric make-dependency-courses (course))
(defgeneric init-dependency-courses (course))
(defgeneric lecture-names (course))
(defgeneric lecture-title (course &optional lecture))
(defgeneric last-lecture (course))
(defgeneric last-available-lecture (course))
(defgeneric course-print-lecture (course lecture))
(defgeneric course-subpath (course &optional path))
(defgeneric course-local-path (course &optional path))
(defgeneric course-remote-path (course &optional path))
(defgeneric course-student-subpath (course &optional path))
(defgeneric course-student-local-path (course &optional path))
(defgeneric course-student-remote-path (course &optional path))
(defgeneric course-load (course)
  (:documentation "The whole load of a course: mirroring, namespaces, libraries, sources."))

;; Its method is the loader's (loading.lisp).

(defun %set-course-values (course year name lecture freezedp)
  (setf (slot-value course 'course-year) year
        (slot-value course 'course-name) name
        (slot-value course 'curr-lecture) lecture
        (slot-value course 'freezedp) (and freezedp t)))

(defmethod course-init-from-args ((course course) &key name year lecture (freezedp nil freezedp-p)
                                  &allow-other-keys)
  (when (%non-empty-p name)
    (if (%valid-course-name-p name)
        (setf (slot-value course 'course-name) name)
        (%log "Course name ~s is not a single path component; keeping ~s." name (course-name course))))
  (when (%non-empty-p year)
    (if (%valid-year-p year)
        (setf (slot-value course 'course-year) year)
        (%log "Course year ~s is not a year; keeping ~s." year (course-year course))))
  (when (%non-empty-p lecture)
    (if (%valid-lecture-p lecture)
        (setf (slot-value course 'curr-lecture) lecture)
        (%log "Lecture ~s is not a lecture number; keeping ~s." lecture (course-lecture course))))
  (when freezedp-p
    (setf (slot-value course 'freezedp) (and freezedp t)))
  course)

(defmethod course-init-from-prefs ((course course))
  (let ((year (%course-preference "Year" nil))
        (name (%course-preference "Name" "VX1"))
        (lecture (%course-preference "Current Lecture" 1))
        (freezedp (%course-preference "Freezed" nil)))
    (%set-course-values course
                        (if (%valid-year-p year) year (utils::current-academic-year))
                        (if (%valid-course-name-p name) name "VX1")
                        (if (%valid-lecture-p lecture) lecture 1)
                        freezedp)
    course))

(defmethod course-init-from-course ((course course) (from course))
  (multiple-value-bind (year name lecture freezedp) (course-values from)
    (%set-course-values course year name lecture freezedp))
  course)

(defmethod course-store-to-prefs ((course course))
  (%set-course-preference "Year" (course-year course))
  (%set-course-preference "Name" (course-name course))
  (%set-course-preference "Current Lecture" (course-lecture course))
  (%set-course-preference "Freezed" (course-freezed-p course))
  course)

(defmethod course-values ((course course))
  (values (course-year course) (course-name course) (course-lecture course) (course-freezed-p course)))

(defmethod course-load-plist ((course course))
  (setf (slot-value course 'course-plist) (get-course-plist course))
  (let ((available (last-available-lecture course)))
    (when (> (course-lecture course) available)
      (setf (slot-value course 'curr-lecture) available)))
  course)

(defmethod course-update-time ((course course))
  (multiple-value-bind (year name lecture freezedp) (course-values (last-course course))
    (%set-course-values course year name lecture freezedp))
  (course-load-plist course))

(defmethod course-start-time ((course course))
  (getf (course-plist course) :start-time))

(defmethod course-equal-p ((course course) (other course))
  (and (eql (course-year course) (course-year other))
       (string-equal (course-name course) (course-name other))))

(defmethod initialize-instance :after ((course course) &rest initargs
                                       &key from-prefs-p from-course init-dependency-courses-p
                                         name year lecture freezedp rename-files
                                       &allow-other-keys)
  (declare (ignore name year lecture freezedp rename-files))
  (cond (from-course (course-init-from-course course from-course))
        (from-prefs-p (course-init-from-prefs course)))
  (apply #'course-init-from-args course initargs)
  (let ((*%course-chain* (cons (%course-key course) *%course-chain*)))
    (course-load-plist course)
    (unless (course-freezed-p course)
      (course-update-time course))
    (when init-dependency-courses-p
      (init-dependency-courses course)))
  (setf (course-languages course) (%main-languages course))
  course)

(defun %main-languages (course)
  ;; The main language bears the course's name; the language layer makes it.
  (list (make-language (course-name course))))

;;; ------------------------------------------------------------------------------------------
;;; Per-course classes

(defvar *per-course-classes* (make-hash-table :test 'eq)
  "The classes made for courses, by class name.")

(defun %per-course-class (name)
  "The class named by the course name in MODEL, made on first use. NIL when the name would clash
with a class or symbol that is not a course's own."
  (let* ((class-name (intern (string-upcase name) "MODEL"))
         (existing (find-class class-name nil)))
    (cond ((not (eq (symbol-package class-name) (find-package "MODEL")))
           (%log "Course name ~s clashes with a system name; the course keeps the plain course class." name)
           nil)
          ((null existing)
           (setf (gethash class-name *per-course-classes*)
                 (clos:ensure-class class-name :direct-superclasses (list (find-class 'course)))))
          ((eq existing (gethash class-name *per-course-classes*)) existing)
          (t
           (%log "Course name ~s names a class of the program; the course keeps the plain course class." name)
           nil))))

(defun make-course (&rest initargs &key &allow-other-keys)
  "Makes and initialises a course and gives it the class named after it."
  (let* ((course (apply #'make-instance 'course initargs))
         (class (%per-course-class (course-name course))))
    (when class
      (change-class course class))
    course))

(defparameter +course-initialisation-keywords+ '(:name :year :lecture :freezedp :rename-files))

(defun %clean-rename-files (value)
  (if (and (listp value) (ignore-errors (list-length value)))
      (remove-if-not (lambda (pair) (and (consp pair) (stringp (car pair)) (stringp (cdr pair))
                                         (plusp (length (car pair)))))
                     value)
      '()))

(defun make-dependency-course (plist)
  (let ((keywords (loop for (key value) on plist by #'cddr
                        if (member key +course-initialisation-keywords+)
                          nconc (list key (if (eq key :rename-files) (%clean-rename-files value) value))
                        else do (%log "Ignoring ~s in a dependency course entry." key))))
    (apply #'make-course :from-prefs-p nil :init-dependency-courses-p t keywords)))

(defmethod make-dependency-courses ((course course))
  (loop for entry in (getf (course-plist course) :dependency-courses)
        for key = (list (getf entry :year) (getf entry :name))
        if (not (and (%valid-year-p (first key)) (%valid-course-name-p (second key))))
          do (%log "Ignoring dependency course ~s of course ~a/~a: it needs a year and a course name."
                   entry (course-year course) (course-name course))
        else if (member key *%course-chain* :test #'equalp)
          do (%log "Course ~a/~a depends on itself; the cycle is cut." (first key) (second key))
        else collect (make-dependency-course entry)))

(defmethod init-dependency-courses ((course course))
  (setf (course-dependency-courses course) (make-dependency-courses course)))

;;; ------------------------------------------------------------------------------------------
;;; Following the calendar

(defmethod last-course ((course course))
  (let* ((plist (course-plist course))
         (next-name (getf plist :next-course))
         (next-year (getf plist :next-course-year))
         (successor
           (when (and next-name next-year)
             (if (member (list next-year next-name) *%course-chain* :test #'equalp)
                 (progn (%log "Successor ~a/~a of course ~a/~a closes a cycle; not followed."
                              next-year next-name (course-year course) (course-name course))
                        nil)
                 (make-instance 'course :name next-name :year next-year
                                        :from-prefs-p t :freezedp nil)))))
    (cond ((and successor (%started-p successor))
           (let ((*%course-chain* (cons (%course-key successor) *%course-chain*)))
             (last-course successor)))
          ((eql (last-lecture course) (course-lecture course)) course)
          (t (make-instance 'course :from-course course :lecture (last-lecture course)
                                    :freezedp nil)))))

;;; ------------------------------------------------------------------------------------------
;;; Lectures

(defmethod lecture-names ((course course))
  (getf (course-plist course) :lecture-names))

(defmethod lecture-title ((course course) &optional (lecture (course-lecture course)))
  (or (cdr (assoc lecture (lecture-names course))) ""))

(defun %greatest-named-lecture (course)
  (reduce #'max (lecture-names course) :key #'car :initial-value 0))

(defmethod last-lecture ((course course))
  (let ((last (getf (course-plist course) :last-lecture)))
    (if last last (%greatest-named-lecture course))))

(defmethod last-available-lecture ((course course))
  (if *teacher-mode-p*
      (max (last-lecture course) (%greatest-named-lecture course))
      (last-lecture course)))

(defmethod course-print-lecture ((course course) lecture)
  (if lecture
      (format nil "~2,'0d ~a" lecture (lecture-title course lecture))
      "No Lecture"))

;;; ------------------------------------------------------------------------------------------
;;; Places

(defun %relative (path)
  (if (pathnamep path) path (pathname (or path ""))))

(defun %root (override shell-function what)
  (cond (override (pathname override))
        ((fboundp shell-function) (pathname (funcall shell-function "")))
        (t (error "The ~a is not known yet. " what))))

(defun %local-sync-root ()
  (%root *local-sync-root* 'local-sync-path "local mirror"))

(defun %local-student-root ()
  (%root *local-student-root* 'local-student-path "user directory"))

(defun %remote-path (relative)
  "The server's place of a relative path: a namestring below the server root."
  (let ((text (namestring relative)))
    (cond (*remote-root-override* (concatenate 'string *remote-root-override* text))
          ((fboundp 'remote-sync-path) (funcall 'remote-sync-path text))
          (t (error "The course server root is not known yet. ")))))

(defun %courses-subpath (&optional (sub ""))
  (merge-pathnames (%relative sub) (make-pathname :directory '(:relative "courses") :name nil :type nil)))

(defmethod course-subpath ((course course) &optional (path ""))
  (merge-pathnames (%relative path)
                   (make-pathname :directory (list :relative "courses"
                                                   (format nil "~d" (course-year course))
                                                   (course-name course))
                                  :name nil :type nil)))

(defmethod course-local-path ((course course) &optional (path ""))
  (merge-pathnames (course-subpath course path) (%local-sync-root)))

(defmethod course-remote-path ((course course) &optional (path ""))
  (%remote-path (course-subpath course path)))

(defmethod course-student-subpath ((course course) &optional (path ""))
  (merge-pathnames (%relative path)
                   (make-pathname :directory (list :relative (course-name course)) :name nil :type nil)))

(defmethod course-student-local-path ((course course) &optional (path ""))
  (merge-pathnames (course-student-subpath course path) (%local-student-root)))

(defmethod course-student-remote-path ((course course) &optional (path ""))
  (course-remote-path course (merge-pathnames (%relative path) (pathname "student/"))))

(defun %mirror-with-sync (relative &key depth delete-spare-p)
  "SYNC of a relative directory of the server root into the local mirror. A failure (the server
no longer has the directory, a reply that does not parse) leaves the last mirrored copy in use."
  (when (fboundp '%mirror-directory)
    (let ((result (handler-case (funcall '%mirror-directory relative depth delete-spare-p)
                    ((or error http-error-condition) (condition)
                      (%log "Could not mirror ~a (~a); using the local copy." relative condition)
                      nil))))
      ;; The student's Abort ends the run, as in every other mirror run.
      (when (eq result :aborted) (progress:check-termination))
      nil)))

(defun %mirror (relative &key (depth 1) (delete-spare-p t))
  "Makes the local mirror of a relative server directory current, when a mirror is installed."
  (when *course-mirror-function*
    (funcall *course-mirror-function* (namestring relative) :depth depth :delete-spare-p delete-spare-p)))

;;; ------------------------------------------------------------------------------------------
;;; Years and course lists

(defun %year-from-directory-name (name)
  (if (and (plusp (length name)) (<= (length name) 4) (every #'digit-char-p name)
           (%valid-year-p (parse-integer name)))
      (parse-integer name)
      (progn (%log "Ignoring directory ~s under courses/: not a year." name) nil)))

(defun years-with-course (&key (syncp t))
  (when syncp (%mirror (%courses-subpath)))
  (let* ((dir (merge-pathnames (%courses-subpath) (%local-sync-root)))
         (years (loop for name in (funcall '%directory-subdirectories (namestring dir))
                      for year = (%year-from-directory-name name)
                      when year collect year))
         (current (utils::current-academic-year)))
    (remove-if (lambda (year) (> year current)) (sort (remove-duplicates years) #'>))))

(defun year-course-directories (year &key syncp)
  (let ((sub (%courses-subpath (format nil "~d/" year))))
    (when syncp (%mirror sub))
    (sort (loop for name in (funcall '%directory-subdirectories
                                     (namestring (merge-pathnames sub (%local-sync-root))))
                if (%valid-course-name-p name) collect name
                else do (%log "Ignoring course directory ~s of year ~a: not a course name." name year))
          #'string-lessp)))

(defun make-or-get-course-list (year name cache)
  (let* ((key (list year name))
         (course (or (and cache (gethash key cache))
                     (make-instance 'course :year year :name name))))
    (cond ((%started-p course :strictly t)
           (when cache (setf (gethash key cache) course))
           (list course))
          (t '()))))

(defun year-courses (year &key (syncp t) (cache (make-hash-table :test 'equalp)))
  (values (loop for name in (year-course-directories year :syncp syncp)
                append (make-or-get-course-list year name cache))
          cache))

;;; ------------------------------------------------------------------------------------------
;;; The current course

(defun current-course-by-class-name (class-name)
  (let ((current *current-course*))
    (or (and current
             (find class-name (cons current (course-dependency-courses current))
                   :key (lambda (course) (class-name (class-of course)))))
        (error "Could not find course of type ~s. " class-name))))

(defun current-course (&optional class-name)
  (if class-name
      (current-course-by-class-name class-name)
      *current-course*))

(defun current-lecture (&optional class-name)
  (course-lecture (current-course class-name)))

(defun set-current-course (course)
  (setf *current-course* course))

(defun delete-current-course ()
  (let* ((course *current-course*)
         (package (and course (find-package (course-name course)))))
    (when package
      ;; Only a package made for a course is deleted, and with it every definition on its symbols.
      (if (course-package-p package)
          (delete-course-package package)
          (%log "Course ~a shares its name with a package of the program; the package is kept."
                (course-name course)))
      (setf *current-course* nil))))

(defun make-new-current-course (&key name year lecture)
  "Replaces the current course: the old course's package goes first, then the new course is made,
becomes current and only then is loaded, so that everything loading evaluates sees it as current."
  (delete-current-course)
  (let ((course (make-course :init-dependency-courses-p t :from-prefs-p t
                             :name name :year year :lecture lecture)))
    (set-current-course course)
    (course-load course)
    course))

(defun %muffle-course-warning (condition)
  (let ((class (find-class 'vx-warning nil)))
    (when (and class (typep condition class))
      (muffle-warning condition))))

(defun %call-with-course-progress (message thunk)
  ;; An error ends the run and is written to the error log by the progress machinery.
  (progress::call-with-progress (list :message message :handler-hook 'utils::log-error-to-file) thunk))

(defun make-new-course (&key name year lecture)
  "Makes the new current course behind the progress dialog. Returns the course and the file to
open first (the last default file of the course), or NIL."
  (flet ((work ()
           (handler-bind ((warning #'%muffle-course-warning))
             (make-new-current-course :name name :year year :lecture lecture))))
    (let ((course (if *course-progress-function*
                      (funcall *course-progress-function*
                               (format nil "Initializing Course~c" (code-char 8230)) #'work)
                      (work))))
      (values course (car (last (course-default-files course)))))))
