;;; Loading a course: its files mirrored from the server, its packages made, its compiled libraries
;;; loaded (only with a valid signature from a trusted key, or compiled from local sources in
;;; development mode), then the source files of the current lecture evaluated in dependency order.
;;; Also "Load Required Files" for one file, the record of loaded sources, and the listener
;;; messages collected while the course loads.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*library-file-type* *use-development-libraries* *development-library-directory*
            course-load-library library-paths compile-development-libraries course-load-sources
            course-load-source course-source-loaded course-source-loaded-p course-source-change
            course-source-undefine note-undefined-source course-sync-files
            library-signature-refused library-signature-refused-path library-source-failed
            library-source-problem)
          "MODEL"))

(defvar *library-file-type* "wlib06" "The file type of compiled course libraries.")

(defvar *use-development-libraries* nil
  "True in development mode: the course's own libraries are compiled from local sources.")

(defvar *development-library-directory* nil
  "The library sources directory of development mode (a directory namestring): the sources of
course NAME are in its subdirectory NAME/.")

;;; Compiled libraries are loaded by the embedded system as compiled code whatever their type.
(eval-when (:load-toplevel :execute)
  (unless (assoc *library-file-type* ext:*load-hooks* :test #'equal)
    (setf ext:*load-hooks*
          (append ext:*load-hooks* (list (cons *library-file-type* #'si::load-bytecodes))))))

;;; ------------------------------------------------------------------------------------------
;;; Loaded sources

(defgeneric course-source-loaded (course path))
(defgeneric course-source-loaded-p (course path))
(defgeneric course-source-change (course path))

(defun %loaded-sources-table (course)
  ;; A table of the loaded sources, so that a course of many files is not searched file by file;
  ;; made anew whenever the list was replaced.
  (let ((sources (course-loaded-sources course))
        (index (%course-loaded-sources-index course)))
    (unless (and index (eq (car index) sources))
      (let ((table (make-hash-table :test #'equalp)))
        (dolist (source sources) (setf (gethash source table) t))
        (setf index (cons sources table)
              (%course-loaded-sources-index course) index)))
    (cdr index)))

(defmethod course-source-loaded ((course course) path)
  (let ((table (%loaded-sources-table course)))
    (unless (gethash path table)
      (push path (course-loaded-sources course))
      (setf (gethash path table) t
            (car (%course-loaded-sources-index course)) (course-loaded-sources course))))
  path)

(defmethod course-source-loaded-p ((course course) path)
  (and (gethash path (%loaded-sources-table course)) t))

(defmethod course-source-change ((course course) path)
  (setf (course-loaded-sources course)
        (remove path (course-loaded-sources course) :test #'equalp))
  path)

(defmethod course-source-undefine ((course course) source)
  (when (and (or (pathnamep source) (stringp source))
             (course-source-loaded-p course source))
    (course-source-change course source)
    (let ((callback (course-source-unloaded-callback course)))
      (when callback (funcall callback source)))))

(defun note-undefined-source (source)
  (let ((course *current-course*))
    (when course (course-source-undefine course source))))

;;; ------------------------------------------------------------------------------------------
;;; Mirroring

(defun %tolerating-missing-directory (relative function)
  "Runs a mirror run of a course directory; answers the files written. When the server does not
have the directory (an HTTP error status) the last mirrored copy stays in use, as when the course
was made."
  (handler-case
      (let ((result (funcall function)))
        (if (eq result :aborted)
            (progn (progress:check-termination) nil)
            (mapcar #'pathname result)))
    (http-error-condition (condition)
      (%log "Could not mirror ~a (~a); using the local copy." relative condition)
      nil)))

(defun %course-mirror-run (relative &rest options &key types delete-spare-p if-exists signed-code)
  "Mirrors one directory of the course tree. With no mirror installed (tests, tools) the local
mirror is used as it stands. Files of the SIGNED-CODE type and their signatures replace the local
ones only as pairs that verify."
  (declare (ignore types delete-spare-p if-exists signed-code))
  (when *course-mirror-function*
    (%tolerating-missing-directory
     (namestring relative)
     (lambda () (apply '%mirror-course-directory (namestring relative) options)))))

(defgeneric course-sync-files (course)
  (:documentation "Mirrors the course's files from the server; returns the files downloaded."))

(defmethod course-sync-files ((course course))
  (let ((new '()))
    (dolist (dependency (course-dependency-courses course))
      (setf new (append new (%course-mirror-run (course-subpath dependency "library/")
                                         :types (list *library-file-type* "sig") :delete-spare-p t
                                         :signed-code *library-file-type*))))
    (dolist (sub *course-synced-subdirectories*)
      ;; The course's own compiled libraries are signed code, as those of its dependencies are.
      (setf new (append new (%course-mirror-run (course-subpath course sub) :delete-spare-p t
                                                :signed-code (and (string= sub "library/")
                                                                  *library-file-type*)))))
    (setf new (append new (%course-mirror-run (course-subpath course "lectures/")
                                       :delete-spare-p t :if-exists :delete-or-new-name)))
    (when *course-mirror-function*
      (setf new (append new (%tolerating-missing-directory
                             "student/"
                             (lambda ()
                               (%download-student-files (course-name course) (course-year course)
                                                        (course-lecture course))))))
      (when *teacher-mode-p*
        (sync-teacher-files-run (course-name course) (course-year course))))
    new))

(defun %with-course-progress (message function)
  (progress:call-with-progress (list :message message :handler-hook 'utils:log-error-to-file)
                               function))

;;; ------------------------------------------------------------------------------------------
;;; Libraries

(define-condition library-signature-refused (vx-warning)
  ((path :initarg :path :reader library-signature-refused-path)
   (reason :initarg :reason :reader library-signature-refused-reason))
  (:report (lambda (condition stream)
             (format stream "Warning: The course library ~s was not loaded: ~a"
                     (file-namestring (library-signature-refused-path condition))
                     (library-signature-refused-reason condition))))
  (:documentation "A compiled course library without a valid signature from a trusted key."))

(defun %library-files (directory)
  ;; The listing order of a directory is unspecified: libraries load in sorted name order.
  (sort (mapcar #'pathname (%directory-files (namestring directory) *library-file-type*))
        #'string< :key #'file-namestring))

;;; In development mode a course whose folder in the library sources directory holds sources
;;; compiles them there; any other course (a dependency course whose author is someone else) loads
;;; its signed libraries from the mirror. Each source is compiled and then loaded before the next
;;; one is compiled, so that a later file can use the package and macros of an earlier one.

(defun %development-library-directory (course)
  "The course's folder of library sources in development mode, when it holds any; else NIL."
  (and *use-development-libraries*
       *development-library-directory*
       (let ((directory (merge-pathnames (make-pathname :directory (list :relative (course-name course)))
                                         (pathname *development-library-directory*))))
         (and (%development-sources directory) directory))))

(defun %development-sources (directory)
  (sort (mapcar #'pathname (%directory-files (namestring directory) "lisp")) #'string< :key #'file-namestring))

(defun %own-library-files (course)
  (let ((directory (%development-library-directory course)))
    (if directory
        (mapcar #'%compiled-library-pathname (%development-sources directory))
        (%library-files (course-local-path course "library/")))))

(defgeneric library-paths (course)
  (:documentation "The library files of the dependency courses (each with its own first), then
the course's own."))

(defmethod library-paths ((course course))
  (append (loop for dependency in (course-dependency-courses course)
                append (library-paths dependency))
          (%own-library-files course)))

(defun %compiled-library-pathname (source)
  (make-pathname :type *library-file-type* :defaults source))

(define-condition library-source-failed (vx-warning)
  ((path :initarg :path :reader library-source-failed-path)
   (reason :initarg :reason :reader library-source-failed-reason))
  (:report (lambda (condition stream)
             (format stream "Warning: The course library source ~s could not be ~a: ~a"
                     (file-namestring (library-source-failed-path condition))
                     (first (library-source-failed-reason condition))
                     (second (library-source-failed-reason condition)))))
  (:documentation "A library source of the author's own that does not compile or load."))

(define-condition library-source-problem (vx-warning)
  ((problem :initarg :problem :reader library-source-problem-problem))
  (:report (lambda (condition stream)
             (format stream "Warning: ~a"
                     (format-library-problem (library-source-problem-problem condition)))))
  (:documentation "A warning or error the compiler found in a library source of the author's own."))

(defun %library-sources-out-of-date-p (sources)
  (some (lambda (source)
          (let ((output (%compiled-library-pathname source)))
            (or (not (embedded:os-probe-file output))
                (< (embedded:os-file-write-date output) (embedded:os-file-write-date source)))))
        sources))

(defun compile-development-libraries (course)
  "Loads, in name order, every library source of the course's development folder, compiling them
all beside themselves first when one changed; answers the warnings for the author: the
LIBRARY-SOURCE-FAILED of each file that did not compile or load (the others still load) and a
LIBRARY-SOURCE-PROBLEM for every other finding of the compiler, with its file and line."
  (let* ((directory (%development-library-directory course))
         (sources (and directory (%development-sources directory)))
         (warnings '()))
    (flet ((note (warning) (%log "~a" warning) (push warning warnings))
           (failed (source step reason)
             (make-condition 'library-source-failed :path source :reason (list step reason))))
      (if (%library-sources-out-of-date-p sources)
          (multiple-value-bind (results problems)
              (compile-library-sources
               sources (make-pathname :name nil :type nil :version nil :defaults (first sources)))
            (loop for (source . status) in results
                  for own = (remove source problems :key #'library-problem-source :test-not #'equal)
                  for errors = (remove :error own :key #'library-problem-kind :test-not #'eq)
                  do (if (member status '(:compile-failed :load-failed))
                         (note (failed source (if (eq status :compile-failed) "compiled" "loaded")
                                       (format nil "~{~a~^ ~}" (mapcar #'library-problem-text errors))))
                         (setf errors '()))
                     (dolist (problem (remove-if (lambda (p) (member p errors)) own))
                       (note (make-condition 'library-source-problem :problem problem)))))
          (dolist (source sources)
            (handler-case (%load-library-file (%compiled-library-pathname source))
              (serious-condition (condition)
                (note (failed source "loaded" (%condition-text condition))))))))
    (nreverse warnings)))

(defun %load-library-file (path)
  (let ((*definition-location* (list :source path))
        (*package* (find-package "MODEL"))
        (*readtable* (copy-readtable nil)))
    (embedded:os-load path :verbose nil :print nil)))

(defun %load-signed-libraries (course)
  "Loads the course's signed library files from the mirror; answers the refusals."
  (let ((refused '()))
    (dolist (path (%library-files (course-local-path course "library/")))
      ;; Compiled code runs with every right of the program: only signed libraries load.
      (let ((problem (%library-signature-problem (namestring path))))
        ;; A library that fails to load (often because one it builds on was refused) is
        ;; reported like a refused one; the course still starts with what did load.
        (unless problem
          (handler-case (progn (%load-library-file path) nil)
            (error (condition)
              (setf problem (%library-failure-text condition)))))
        (when problem
          (let ((warning (make-condition 'library-signature-refused :path path :reason problem)))
            (%log "~a" warning)
            (push warning refused)))))
    (nreverse refused)))

(defgeneric course-load-library (course)
  (:documentation "Loads the library files of the dependency courses and of the course."))

(defmethod course-load-library ((course course))
  "Loads the libraries, the dependency courses' first; answers the warnings of those refused or failed."
  (loop for each in (append (course-dependency-courses course) (list course))
        append (if (%development-library-directory each)
                   (compile-development-libraries each)
                   (%load-signed-libraries each))))

(defun %condition-text (condition)
  (embedded:plain-condition-text condition))

(defun %library-failure-text (condition)
  "Why a signed library did not load, in the words of the report."
  (typecase condition
    (end-of-file "it ends in the middle of an expression: the file is damaged or cut short. ")
    (reader-error "it is damaged: it cannot be read as a course library. ")
    (package-error
     (let ((package (ignore-errors (package-error-package condition))))
       (cond ((and (or (stringp package) (symbolp package)) package (not (find-package package)))
              (format nil "it needs the package ~a, which does not exist (a library it builds on was not loaded). "
                      (string package)))
             ((and package (find-package package) (ext:package-locked-p (find-package package)))
              (format nil "it tries to change the package ~a, which no course library may change (the file is damaged or not a library of this course). "
                      (package-name (find-package package))))
             (t (format nil "loading it failed: ~a" (%condition-text condition))))))
    (t (format nil "loading it failed: ~a" (%condition-text condition)))))

;;; ------------------------------------------------------------------------------------------
;;; Source files

(defmethod course-load-source ((course course) path
                               &key context (printer nil printer-p) (print-conditions-p t)
                                    (print-results-p t) (print-warnings-message-p t))
  (let ((printer (if printer-p printer (wrapped-context-eval-printer context)))
        (success nil))
    (call-with-course-callbacks
     (course-before-eval-callback course) (course-after-eval-callback course) (list context)
     (lambda ()
       (unwind-protect
            (progn
              (let ((callback (course-before-load-file-callback course)))
                (when callback (funcall callback path context)))
              (let ((*course-eval-callbacks-p* nil))
                (multiple-value-bind (text metadata) (course-read-source-file course path)
                  (course-read-and-eval-all (or text "") course (fm-language-name metadata) context
                                            :printer printer :compilep t :source path
                                            :lecture (fm-lecture metadata)
                                            :print-conditions-p print-conditions-p
                                            :print-results-p print-results-p
                                            :print-warnings-message-p print-warnings-message-p)))
              (course-source-loaded course path)
              (setf success t))
         (let ((callback (course-after-load-file-callback course)))
           (when callback (funcall callback path context success))))))
    success))

(defun %print-summary (printer conditions title kind)
  (when (and conditions printer)
    (funcall printer (list "" (format nil title (length conditions))
                           (format-src-conditions conditions))
             :kind kind :readablyp nil)))

(defmethod course-load-sources ((course course) &key context (printer nil printer-p) from-file)
  (let ((printer (if printer-p printer (wrapped-context-eval-printer context)))
        (warnings '())
        (errors '())
        (*loading-course-sources* t))
    (handler-bind ((vx-warning (lambda (warning) (pushnew warning warnings)))
                   (vx-serious-condition (lambda (condition) (pushnew condition errors))))
      (setf (course-loaded-sources course)
            (course-map-dependees
             (lambda (path reason)
               (when printer
                 (funcall printer (list (format nil ";; File ~s..." (file-namestring path)))
                          :kind :print :readablyp nil))
               (if reason
                   (course-signal-dependency-error path reason printer)
                   (course-load-source course path :context context :printer printer
                                                   :print-conditions-p t :print-results-p nil
                                                   :print-warnings-message-p nil)))
             course :from-file from-file)))
    (%print-summary printer (reverse warnings) ";; Warning~p:" :warning)
    (%print-summary printer (reverse errors) ";; Error~p:" :error)
    (course-loaded-sources course)))

;;; ------------------------------------------------------------------------------------------
;;; The whole load

(defmethod course-load ((course course))
  (setf (course-new-files course)
        (%with-course-progress (format nil "Downloading course files~c" (code-char 8230))
                               (lambda () (course-sync-files course))))
  ;; A course neither the server nor the mirror has (a mistyped name) would open empty in silence.
  ;; Offline the switch's own warning has told why nothing came.
  (unless (or (not (network-used-p))
              (embedded:os-probe-file (course-local-path course "plist.lisp"))
              (%directory-files (namestring (course-local-path course "src/")) "lisp")
              (%directory-files (namestring (course-local-path course "lectures/")) "pdf"))
    (utils:user-warn "The course ~a ~a is neither on the server nor on this computer: it has no lectures and no files. "
                     (course-name course) (course-year course)))
  (make-course-packages course)
  (setf *course-eval-hooks* '())
  ;; A refused library is told in the listener with the other messages of the load.
  (let ((messages (reverse (loop for warning in (course-load-library course)
                                 collect (list (list warning) :kind :warning :readablyp nil)))))
    ;; The files' expressions are evaluated on one worker (inside a run already going, on its
    ;; worker), not on a worker of their own each.
    (%with-course-progress
     (format nil "Initializing Course~c" (code-char 8230))
     (lambda ()
       (handler-bind ((vx-serious-condition #'map-dependees-continue))
         (course-load-sources course :printer (lambda (elements &rest options)
                                                (push (cons elements options) messages))))))
    (setf (course-listener-messages course) (reverse messages)))
  course)

;;; Making the current course runs behind the progress dialog "Initializing Course…".
(setf *course-progress-function*
      (lambda (message function)
        (progress:call-with-progress (list :message message :handler-hook 'utils:log-error-to-file)
                                     function)))

;;; The course chosen on the command line of the terminal listener: a lecture given there is kept
;;; (the course is frozen at it) instead of following the calendar.
(defun make-chosen-course (&key name year lecture)
  (flet ((work ()
           (handler-bind ((warning #'%muffle-course-warning))
             (delete-current-course)
             (let ((course (apply #'make-course :init-dependency-courses-p t :from-prefs-p t
                                  :name name :year year :lecture lecture
                                  (and lecture (list :freezedp t)))))
               (set-current-course course)
               (course-load course)
               course))))
    (if *course-progress-function*
        (funcall *course-progress-function* (format nil "Initializing Course~c" (code-char 8230)) #'work)
        (work))))
