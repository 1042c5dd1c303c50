;;; The course's files as the file tree shows them: one folder per lecture up to the current one,
;;; then course files of no lecture and files outside the course, each file with its state.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(course-file-tree-data course-file-state-data course-use-file-named main-help-file) "MODEL"))

(defun %file-state-data (course path metadata)
  "One file as data: (namestring file-name type read-only-reason new-p loaded-p)."
  (list (namestring path)
        (file-namestring path)
        (or (pathname-type path) "")
        (course-file-read-only-p course path metadata)
        (and (member path (course-new-files course) :test #'equalp) t)
        (course-source-loaded-p course path)))

(defun %folder-data (course key label pairs lecture outside-course)
  (multiple-value-bind (paths metadata)
      (course-files pairs :course course :lecture lecture :outside-course outside-course)
    (list key label (mapcar (lambda (p m) (%file-state-data course p m)) paths metadata))))

(defun course-file-tree-data (&optional (course *current-course*))
  "The file tree of COURSE: (course-name current-lecture folders), a folder being (key label files)
with key a lecture number, :NO or :OUTSIDE-COURSE; NIL without a course."
  (when course
    (multiple-value-bind (paths metadata)
        (course-files course :lecture t :outside-course t)
      (let* ((pairs (mapcar #'cons paths metadata))
             (current (course-lecture course))
             (belongs (lambda (m) (%belongs-p m (course-name course) (course-year course))))
             (folders (loop for n from 1 to current
                            collect (%folder-data course n (course-print-lecture course n) pairs n nil))))
        (when (some (lambda (m) (and (funcall belongs m) (null (fm-lecture m)))) metadata)
          (setf folders (append folders (list (%folder-data course :no "no lecture" pairs :no nil)))))
        (when (notevery belongs metadata)
          (setf folders (append folders (list (%folder-data course :outside-course "outside course"
                                                            pairs nil t)))))
        (list (course-name course) current folders)))))

(defun course-file-state-data (namestring &optional (course *current-course*))
  "The state of one file of COURSE as %FILE-STATE-DATA gives it, or NIL without a course."
  (when course
    (let ((path (pathname namestring)))
      (%file-state-data course path (or (ignore-errors (course-read-file-metadata course path))
                                         (make-file-metadata))))))

(defun course-use-file-named (namestring &optional (course *current-course*))
  "COURSE-USE-FILE with the true name of the file NAMESTRING, when it exists."
  (let ((path (embedded:os-probe-file namestring)))
    (when (and course path) (course-use-file course path) t)))

(defun main-help-file ()
  "The namestring of the help page in the local mirror: \"help/help.html\"."
  (namestring (merge-pathnames "help/help.html" (%local-sync-root))))
