;;; The error log as Lisp sees it: the settings, and LOG-ERROR-TO-FILE, which takes the backtrace
;;; here, in the thread and the handler where the error is being handled, and leaves the file work
;;; to the program (error_log.cpp).
(in-package "UTILS")

(defvar *log-file-dir* nil "Directory of the log files (a namestring).")
(defvar *log-file-name-prefix* "vx-varnix-error-log-" "File name before the number.")
(defvar *log-file-type* "log" "File type of the log files.")
(defvar *log-file-max-count* 5 "Number of old log files kept.")
(defvar *program-name-and-version* "VX-VARNIX PR unknown (startup)"
  "Text written at the head of each entry.")

(define-condition log-write-error (error)
  ((text :initarg :text :reader log-write-error-text))
  (:report (lambda (condition stream) (write-string (log-write-error-text condition) stream)))
  (:documentation "A log file could not be written (full disk, unwritable folder)."))

(defun log-init (directory prefix type max-count name-and-version)
  "Sets the five log settings."
  (let ((directory (if (pathnamep directory) (namestring directory) directory)))
    (check-type directory string)
    (check-type prefix string)
    (check-type type string)
    (check-type max-count (integer 0))
    (check-type name-and-version string)
    (%log-init directory prefix type max-count name-and-version)
    (setf *log-file-dir* directory
          *log-file-name-prefix* prefix
          *log-file-type* type
          *log-file-max-count* max-count
          *program-name-and-version* name-and-version)
    nil))

(defun %safe-princ (object)
  (handler-case (let ((*print-readably* nil) (*print-length* 20) (*print-level* 5))
                  (princ-to-string object))
    (serious-condition () (format nil "#<~a that could not be printed>" (type-of object)))))

(defun %frame-name (function)
  (handler-case (let ((name (nth-value 2 (function-lambda-expression function))))
                  (if name (%safe-princ name) (%safe-princ function)))
    (serious-condition () (%safe-princ function))))

(defvar *log-call-stack-function* nil
  "A function of no arguments answering the calls in progress of the taught language, innermost
first, for a log entry; NIL until the taught language (a higher floor) sets it.")

(defun %taught-language-call-stack ()
  (let ((calls (and *log-call-stack-function* (funcall *log-call-stack-function*))))
    (and (listp calls) calls)))

(defun %backtrace-text ()
  "The taught-language calls and the embedded system's frames of this thread, innermost first."
  (with-output-to-string (out)
    (let ((calls (%taught-language-call-stack)))
      (when calls
        (format out "~%~%Taught-language calls (innermost first):~%")
        (loop for call in calls
              for i from 0 below 200
              do (format out "  ~a~%" (%safe-princ call)))))
    (format out "~%~%Backtrace (innermost first):~%")
    (loop for i from (si::ihs-top) downto 1
          for count from 0 below 1000
          do (format out "  ~d: ~a~%" i (%frame-name (si::ihs-fun i))))))

(defun log-error-to-file (error)
  "Writes one log entry for ERROR to a new log file; answers its namestring. A failure to write
signals LOG-WRITE-ERROR."
  (%log-write-entry (%safe-princ error) (%backtrace-text)))

(defun %log-error-quietly (error)
  "LOG-ERROR-TO-FILE for the unhandled-error handler: a failure to write is reported on standard
error and answers NIL, so reporting the first error never raises a second one."
  (handler-case (log-error-to-file error)
    (serious-condition (failure)
      (ignore-errors
       (format *error-output* "~&varnix: the error could not be logged: ~a~%" (%safe-princ failure)))
      nil)))

(setf embedded:*debugger-log-function* '%log-error-quietly)
