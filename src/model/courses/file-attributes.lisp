;;; What the file-attributes and dependency dialogs ask of the course: a file's metadata as plain
;;; data, the current course's year, name, languages and lectures, the dependency problems a new
;;; metadata would bring, and the files that may be chosen as dependencies.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(file-metadata-fields fai-course-info fai-metadata-new-problems fai-dependee-candidates)
          "MODEL"))

(defun file-metadata-fields (metadata)
  "The fields of a metadata object: (year course lecture language-name loadp depends-on)."
  (list (fm-year metadata) (fm-course metadata) (fm-lecture metadata) (fm-language-name metadata)
        (and (fm-loadp metadata) t) (fm-depends-on metadata)))

(defun fai-course-info ()
  "The current course for the dialogs: (year name main-language language-names lecture-labels),
the labels of lectures 1 to the last available one; NIL without a current course."
  (let ((course (current-course)))
    (when course
      (list (course-year course) (course-name course) (course-name course)
            (mapcar #'language-name (course-languages course))
            (loop for lecture from 1 to (last-available-lecture course)
                  collect (course-print-lecture course lecture))))))

(defun %problem-for-window (problem)
  "A problem with its file as a name with type, as the dialogs show it."
  (if (eq (first problem) :cycle)
      (list :cycle)
      (list* (first problem) (file-namestring (second problem)) (cddr problem))))

(defun %file-on-cycle-p (course path &rest override)
  "True when the course file named like PATH can reach itself through dependencies."
  (let ((nodes (%fresh-nodes (apply #'course-dependency-nodes course override)))
        (name (file-namestring path)))
    (%resolve-nodes nodes)
    (and (find name (%cyclic-nodes nodes)
               :key (lambda (node) (file-namestring (file-struct-pathname node))) :test #'string-equal)
         t)))

(defun fai-metadata-new-problems (path metadata)
  "The dependency problems the file at PATH would bring with METADATA that the course has not
already: ((:FILE-NOT-FOUND file name) | (:NO-PREVIOUS-FILE file) ... [(:CYCLE)]). A circle is new
when the file would lie on one and does not now; a circle elsewhere in the course hides none."
  (let* ((course (current-course))
         (override (list :override-file (pathname path) :override-metadata metadata))
         (with (remove :cycle (mapcar #'%problem-for-window (apply #'course-dependency-problems course override))
                       :key #'first))
         (now (mapcar #'%problem-for-window (course-dependency-problems course)))
         (new (remove-if (lambda (problem) (member problem now :test #'equalp)) with)))
    (if (and (apply #'%file-on-cycle-p course path override)
             (not (%file-on-cycle-p course path)))
        (append new (list (list :cycle)))
        new)))

(defun fai-dependee-candidates (path lecture)
  "The course's source files that the file at PATH of LECTURE (or NIL) may depend on, in course
order: ((namestring name-with-type lecture lecture-label) ...). Files of no lecture always, others
of lectures up to LECTURE."
  (let* ((course (current-course))
         (own (file-namestring path)))
    (multiple-value-bind (paths metadata) (course-files course :type :lisp :lecture t)
      (loop for p in paths
            for m in metadata
            for l = (fm-lecture m)
            when (and (not (string-equal (file-namestring p) own))
                      (or (null l) (and lecture (<= l lecture))))
              collect (list (namestring p) (file-namestring p) l (course-print-lecture course l))))))
