;;; The mirror as Lisp sees it: the HTTP error condition, and the mirror runs of the system, which
;;; are C++ host functions. A run that the user aborts from the progress dialog ends at its next
;;; directory: the host function answers :ABORTED and CHECK-TERMINATION ends the run here.
(in-package "MODEL")

(export '(http-error-condition http-error-condition-path http-error-condition-status-code
          http-error-condition-status-text network-used-p check-app-version
          sync-patches-run sync-root-run sync-teacher-files-run))

(define-condition http-error-condition (serious-condition)
  ((path :initarg :path :reader http-error-condition-path)
   (status-code :initarg :status-code :reader http-error-condition-status-code)
   (status-text :initarg :status-text :reader http-error-condition-status-text))
  (:report (lambda (condition stream)
             (format stream "HTTP error ~a ~a for ~s. "
                     (http-error-condition-status-code condition)
                     (http-error-condition-status-text condition)
                     (http-error-condition-path condition)))))

(defun %mirror-run (host-function &rest arguments)
  "Runs a mirror run offered by C++ and answers the namestrings of the files it wrote."
  (let ((result (apply host-function arguments)))
    (cond ((eq result :aborted)
           (progress:check-termination)
           nil)
          (t result))))

(defun sync-patches-run ()
  "The mirror of \"patches/\": only patch files, spare files deleted."
  (%mirror-run '%sync-patches))

(defun sync-root-run ()
  "The mirror of the server root but courses/, minimal-version.txt and patches/, spare files deleted."
  (%mirror-run '%sync-root))

(defun sync-teacher-files-run (course-name year)
  "The mirror of a course's \"teacher/\" directory, spare files deleted."
  (%mirror-run '%sync-teacher-files course-name year))
