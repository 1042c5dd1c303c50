;;; Which source files of a course load, in which order, and why some cannot: the dependency graph
;;; built from file structs, its processing with a restart per file, the problems list that the
;;; file-attributes dialog checks, and the reports for files that cannot be loaded.
;;;
;;; Everything here works on plain data (file structs, paths, metadata values); the course
;;; operations at the end only gather that data from a course.
(in-package "MODEL")

;;; Variables and operations of the evaluation layer used below. Proclaimed special here so that
;;; the bindings in this file are dynamic whichever file defines them.
(defvar *definition-location*)
(defvar *vx-error-call-stack*)

;;; File structs: the nodes of the dependency graph.

(defstruct file-struct
  "One source file of a course as a node of the dependency graph."
  (pathname nil)
  (usedp nil)
  (depends-on nil)
  (loadp nil))

(defun %proper-list-p (object)
  (and (listp object)
       (handler-case (list-length object)
         (error () nil))))

(defun make-dependency-node (path depends-on loadp)
  "The file struct of the file at PATH whose metadata says DEPENDS-ON and LOADP: the names are
kept in reversed order, or :PREVIOUS. A lone name is taken as a list of that one name."
  (make-file-struct :pathname path
                    :depends-on (cond ((eq depends-on :previous) :previous)
                                      ((%proper-list-p depends-on) (reverse depends-on))
                                      (t (list depends-on)))
                    :loadp (and loadp t)))

;;; Conditions.

(define-condition course-file-not-found (file-error)
  ()
  (:report (lambda (condition stream)
             (format stream "File ~s is not a file of the course. "
                     (file-error-pathname condition))))
  (:documentation "A course file named in the metadata or asked for does not exist in the course."))

(define-condition course-prev-file-not-found (file-error)
  ()
  (:report (lambda (condition stream)
             (format stream "File ~s depends on the previous file of the course, but no earlier ~
                             file is loaded automatically. "
                     (file-error-pathname condition))))
  (:documentation "A file depends on :PREVIOUS but no earlier file of the course is loaded
automatically; the pathname is the depending file's."))

;;; Resolving the dependencies of the nodes.

(defun %node-name (node)
  (let ((name (pathname-name (file-struct-pathname node))))
    (and (stringp name) name)))

(defun %find-node-named (name nodes)
  (and (stringp name)
       (find-if (lambda (node)
                  (let ((node-name (%node-name node)))
                    (and node-name (string-equal node-name name))))
                nodes)))

(defun %fresh-nodes (nodes)
  "Copies of NODES, one per path (the first of several with an equal path), so that resolving
never changes the caller's structs and each path is one node."
  (mapcar #'copy-file-struct
          (remove-duplicates nodes :key #'file-struct-pathname :test #'equalp :from-end t)))

(defun %resolve-nodes (nodes)
  "Replaces each node's DEPENDS-ON by the nodes it depends on. Returns the problems found, in the
order found: (:NO-PREVIOUS-FILE node) and (:FILE-NOT-FOUND node name), the missing names of one
file in the order its metadata lists them."
  (let ((problems '())
        (named '()))
    ;; :PREVIOUS means the nearest earlier file that loads automatically; the nodes are in
    ;; reverse course order, so that is the first such node after this one.
    (loop for (node . later) on nodes
          for depends-on = (file-struct-depends-on node)
          do (if (eq depends-on :previous)
                 (let ((previous (find-if #'file-struct-loadp later)))
                   (setf (file-struct-depends-on node) (and previous (list previous)))
                   (unless previous
                     (push (list :no-previous-file node) problems)))
                 (push node named)))
    (dolist (node (nreverse named))
      (let ((resolved '())
            (missing '()))
        (dolist (name (file-struct-depends-on node))
          (let ((dependency (%find-node-named name nodes)))
            (if dependency
                (push dependency resolved)
                (push name missing))))
        ;; The names were reversed; RESOLVED and MISSING are now back in metadata order.
        (setf (file-struct-depends-on node)
              (remove-duplicates (reverse resolved) :test #'eq))
        (dolist (name missing)
          (push (list :file-not-found node name) problems))))
    (nreverse problems)))

(defun %reaches-itself-p (node)
  (let ((seen (make-hash-table :test #'eq))
        (pending (copy-list (file-struct-depends-on node))))
    (loop while pending
          do (let ((next (pop pending)))
               (cond ((eq next node) (return t))
                     ((not (gethash next seen))
                      (setf (gethash next seen) t)
                      (setf pending (append (file-struct-depends-on next) pending))))))))

(defun %break-cycles (nodes)
  "Every node that can reach itself loses its dependencies; returns those nodes."
  (let ((cyclic (remove-if-not #'%reaches-itself-p nodes)))
    (dolist (node cyclic)
      (setf (file-struct-depends-on node) '()))
    cyclic))

(defun %sort-nodes (nodes)
  (utils::topological-sort nodes #'file-struct-depends-on
                           :key #'file-struct-pathname :test #'equalp))

;;; The graph.

(defun source-dependency-graph (nodes initial-paths &key loadp-only)
  "The dependency graph and the reasons for the files of INITIAL-PATHS and everything they
depend on. NODES are file structs in reverse course order (they are not changed). With LOADP-ONLY
only the initial files set to load automatically take part. Returns two values: the graph, a list
of entries (path . dependency paths) in which every file stands before the files it depends on,
and the reasons, an association list (path . reason) for the files of the graph that cannot be
loaded, in the order of the nodes. An initial path that is no node's signals
COURSE-FILE-NOT-FOUND."
  (let* ((nodes (%fresh-nodes nodes))
         (problems (%resolve-nodes nodes))
         (cyclic (%break-cycles nodes))
         (initial '()))
    (dolist (path initial-paths)
      (let ((node (find path nodes :key #'file-struct-pathname :test #'equalp)))
        (unless node
          (error 'course-file-not-found :pathname path))
        (when (or (not loadp-only) (file-struct-loadp node))
          (pushnew node initial :test #'eq))))
    ;; Everything an initial file needs is used, whether or not it loads automatically.
    (let ((pending (reverse initial)))
      (loop while pending
            do (let ((node (pop pending)))
                 (unless (file-struct-usedp node)
                   (setf (file-struct-usedp node) t)
                   (setf pending (append (file-struct-depends-on node) pending))))))
    (let* ((used (remove-if-not #'file-struct-usedp nodes))
           (graph (mapcar (lambda (node)
                            (cons (file-struct-pathname node)
                                  (mapcar #'file-struct-pathname (file-struct-depends-on node))))
                          (%sort-nodes used)))
           (reasons '()))
      (dolist (node used)
        ;; One reason per file: a cycle first, else its first problem (for missing names the
        ;; first one its metadata lists).
        (let* ((problem (find node problems :key #'second :test #'eq))
               (reason (cond ((member node cyclic :test #'eq) (list :cycle))
                             (problem (cons (first problem) (cddr problem))))))
          (when reason
            (push (cons (file-struct-pathname node) reason) reasons))))
      (values graph (nreverse reasons)))))

(defun dependency-problems (nodes)
  "The problems of NODES (file structs in reverse course order, not changed), all files taking
part: (:NO-PREVIOUS-FILE path) and (:FILE-NOT-FOUND path name) in the order found, then (:CYCLE)
when the dependencies form a cycle."
  (let* ((nodes (%fresh-nodes nodes))
         (problems (mapcar (lambda (problem)
                             (list* (first problem)
                                    (file-struct-pathname (second problem))
                                    (cddr problem)))
                           (%resolve-nodes nodes))))
    (handler-case (progn (%sort-nodes nodes) problems)
      (utils::topological-sort-cycle ()
        (append problems (list (list :cycle)))))))

;;; Processing the graph.

(defun map-dependees (function graph &optional reasons)
  "Calls FUNCTION with the path and the reason (or NIL) of each file of GRAPH, taking the graph
from its end so that dependencies come first, with the restart MAP-DEPENDEES-CONTINUE available,
which abandons the file. A file that depends on an abandoned file is abandoned silently. Returns
the paths for which FUNCTION returned, in the order processed."
  (let ((abandoned '())
        (processed '()))
    (dolist (entry (reverse graph))
      (destructuring-bind (path &rest dependencies) entry
        (if (some (lambda (dependency) (member dependency abandoned :test #'equalp)) dependencies)
            (push path abandoned)
            (restart-case
                (progn
                  (funcall function path (cdr (assoc path reasons :test #'equalp)))
                  (push path processed))
              (map-dependees-continue ()
                :report "Skip this file and continue with the next one."
                (push path abandoned))))))
    (nreverse processed)))

(defun map-dependees-continue (&optional condition)
  "Invokes the restart MAP-DEPENDEES-CONTINUE (the one for CONDITION when given), if there is one."
  (let ((restart (find-restart 'map-dependees-continue condition)))
    (when restart
      (invoke-restart restart))))

;;; Reports.

(defun dependency-error-arguments (reason)
  "The format control and arguments of the report for a file that cannot be loaded for REASON."
  (case (first reason)
    (:file-not-found
     (list "This file depends on ~s, which is not a file of the course. " (second reason)))
    (:no-previous-file
     (list "This file depends on the previous file of the course, but there is none before it. "))
    (:cycle
     (list "This file and the files it depends on depend on each other in a circle. "))
    (t (error "Unknown reason ~s why a file cannot be loaded. " reason))))

(defun course-signal-dependency-error (path reason &optional printer)
  "Reports that the file at PATH cannot be loaded for REASON: signals a taught-language error with
the file as its source. With a PRINTER, the taught-language conditions signalled are printed
first (errors with :KIND :ERROR, warnings with :KIND :WARNING) and then continue outwards."
  (let ((arguments (dependency-error-arguments reason))
        (*definition-location* (list :source path)))
    (flet ((report ()
             (apply #'vx-error arguments)))
      (if printer
          (handler-bind ((vx-serious-condition
                           (lambda (condition)
                             (setf *vx-error-call-stack* (vx-call-stack condition))
                             (funcall printer (list condition) :readablyp nil :kind :error)))
                         (vx-warning
                           (lambda (condition)
                             (funcall printer (list condition) :readablyp nil :kind :warning))))
            (report))
          (report)))))

;;; Callbacks around an evaluation or a file load.

(defun call-with-course-callbacks (before after arguments body)
  "Calls BEFORE with ARGUMENTS when there is one, then BODY, then AFTER with ARGUMENTS when there
is one, also when BODY is left by a non-local exit; returns BODY's values."
  (when before
    (apply before arguments))
  (unwind-protect (funcall body)
    (when after
      (apply after arguments))))

;;; The course operations. A course gathers its file structs; everything else is above.

(defgeneric course-dependency-nodes (course &key override-file override-metadata)
  (:documentation "The file structs of the course's source files in reverse course order, with
the metadata of OVERRIDE-FILE replaced by OVERRIDE-METADATA when given."))

(defgeneric course-make-file-struct (course path metadata)
  (:documentation "The file struct of the course file at PATH with METADATA; signals
COURSE-FILE-NOT-FOUND when the course has no file of that name."))

(defgeneric course-source-dependency-graph (course &key from-file)
  (:documentation "Two values: the dependency graph and the reasons for the course's default
files, or, with FROM-FILE, for that file."))

(defgeneric course-map-dependees (function course &key from-file)
  (:documentation "MAP-DEPENDEES of FUNCTION over the course's graph and reasons.")
  (:method (function course &key from-file)
    (multiple-value-bind (graph reasons)
        (course-source-dependency-graph course :from-file from-file)
      (map-dependees function graph reasons))))

(defgeneric course-dependency-problems (course &key override-file override-metadata)
  (:documentation "The problems list of the course's files, with the metadata of OVERRIDE-FILE
replaced by OVERRIDE-METADATA when given.")
  (:method (course &key override-file override-metadata)
    (dependency-problems (course-dependency-nodes course :override-file override-file
                                                         :override-metadata override-metadata))))
