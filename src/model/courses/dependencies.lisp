;;; Which source files of a course load, in which order, and why some cannot: the dependency graph
;;; built from file structs, its processing with a restart per file, the problems list that the
;;; file-attributes dialog checks, and the reports for files that cannot be loaded.
;;;
;;; Everything here works on plain data (file structs, paths, metadata values); the course
;;; operations at the end only gather that data from a course.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(course-file-not-found course-prev-file-not-found map-dependees map-dependees-continue
            course-signal-dependency-error call-with-course-callbacks course-dependency-nodes
            course-make-file-struct course-source-dependency-graph course-map-dependees
            course-dependency-problems)
          "MODEL"))

;;; Variables and operations of the evaluation layer used below. Proclaimed special here so that
;;; the bindings in this file are dynamic whichever file defines them.
(defvar *definition-location*)
(defvar *vx-error-call-stack*)

;;; File structs (FILE-STRUCT, defined with the course files): the nodes of the dependency graph.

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

(defun %table-size (items)
  ;; Hash tables of the default size cost more to make than a small course takes to sort.
  (max 16 (length items)))

(defun %fresh-nodes (nodes)
  "Copies of NODES, one per path (the first of several with an equal path), so that resolving
never changes the caller's structs and each path is one node."
  (let ((seen (make-hash-table :test #'equalp :size (%table-size nodes)))
        (fresh '()))
    (dolist (node nodes)
      (let ((path (file-struct-pathname node)))
        (unless (gethash path seen)
          (setf (gethash path seen) t)
          (push (copy-file-struct node) fresh))))
    (nreverse fresh)))

(defun %nodes-by-name (nodes)
  "A table from file name (without directory and type) to the first node of that name; EQUALP
compares strings without regard to case."
  (let ((table (make-hash-table :test #'equalp :size (%table-size nodes))))
    (dolist (node nodes)
      (let ((name (pathname-name (file-struct-pathname node))))
        (when (and (stringp name) (not (gethash name table)))
          (setf (gethash name table) node))))
    table))

(defun %resolve-nodes (nodes)
  "Replaces each node's DEPENDS-ON by the nodes it depends on. Returns the problems found, in the
order found: (:NO-PREVIOUS-FILE node) and (:FILE-NOT-FOUND node name), the missing names of one
file in the order its metadata lists them."
  (let ((problems '())
        (named '())
        (by-name (%nodes-by-name nodes)))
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
          (let ((dependency (and (stringp name) (gethash name by-name))))
            (if dependency
                (push dependency resolved)
                (push name missing))))
        ;; The names were reversed; RESOLVED and MISSING are now back in metadata order.
        (setf (file-struct-depends-on node)
              (remove-duplicates (reverse resolved) :test #'eq))
        (dolist (name (remove-duplicates missing :test #'equalp :from-end t))
          (push (list :file-not-found node name) problems))))
    (nreverse problems)))

(defun %cyclic-nodes (nodes)
  "The nodes from which the node itself can be reached through dependencies: the members of
strongly connected components of more than one node, and nodes that depend on themselves."
  (let ((index (make-hash-table :test #'eq :size (%table-size nodes)))
        (low (make-hash-table :test #'eq :size (%table-size nodes)))
        (on-stack (make-hash-table :test #'eq :size (%table-size nodes)))
        (stack '())
        (counter 0)
        (cyclic (make-hash-table :test #'eq :size (%table-size nodes))))
    (labels ((visit (node)
               (setf (gethash node index) counter
                     (gethash node low) counter)
               (incf counter)
               (push node stack)
               (setf (gethash node on-stack) t)
               (dolist (dependency (file-struct-depends-on node))
                 (cond ((not (gethash dependency index))
                        (visit dependency)
                        (setf (gethash node low) (min (gethash node low) (gethash dependency low))))
                       ((gethash dependency on-stack)
                        (setf (gethash node low) (min (gethash node low)
                                                      (gethash dependency index))))))
               (when (= (gethash node low) (gethash node index))
                 (let ((component '()))
                   (loop for member = (pop stack)
                         do (remhash member on-stack)
                            (push member component)
                         until (eq member node))
                   (when (or (rest component)
                             (member node (file-struct-depends-on node) :test #'eq))
                     (dolist (member component)
                       (setf (gethash member cyclic) t)))))))
      (dolist (node nodes)
        (unless (gethash node index)
          (visit node))))
    (remove-if-not (lambda (node) (gethash node cyclic)) nodes)))

(defun %break-cycles (nodes)
  "Every node that can reach itself loses its dependencies; returns those nodes."
  (let ((cyclic (%cyclic-nodes nodes)))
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
         (by-path (make-hash-table :test #'equalp :size (%table-size nodes)))
         (initial '()))
    (dolist (node nodes)
      (setf (gethash (file-struct-pathname node) by-path) node))
    (dolist (path initial-paths)
      (let ((node (gethash path by-path)))
        (unless node
          (error 'course-file-not-found :pathname path))
        (when (or (not loadp-only) (file-struct-loadp node))
          (push node initial))))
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
           (reasons '())
           (first-problem (make-hash-table :test #'eq :size (%table-size nodes))))
      ;; One reason per file: a cycle first, else its first problem (for missing names the
      ;; first one its metadata lists).
      (dolist (problem (reverse problems))
        (setf (gethash (second problem) first-problem) (cons (first problem) (cddr problem))))
      (dolist (node cyclic)
        (setf (gethash node first-problem) (list :cycle)))
      (dolist (node used)
        (let ((reason (gethash node first-problem)))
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
  (let ((abandoned (make-hash-table :test #'equalp :size (%table-size graph)))
        (processed '()))
    (dolist (entry (reverse graph))
      (destructuring-bind (path &rest dependencies) entry
        (if (some (lambda (dependency) (gethash dependency abandoned)) dependencies)
            (setf (gethash path abandoned) t)
            (restart-case
                (progn
                  (funcall function path (cdr (assoc path reasons :test #'equalp)))
                  (push path processed))
              (map-dependees-continue ()
                :report "Skip this file and continue with the next one."
                (setf (gethash path abandoned) t))))))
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

(defun %condition-of-class-p (condition class-name)
  ;; The taught-language condition classes belong to a later layer and may not be defined yet.
  (let ((class (find-class class-name nil)))
    (and class (typep condition class))))

(defun course-signal-dependency-error (path reason &optional printer)
  "Reports that the file at PATH cannot be loaded for REASON: signals a taught-language error with
the file as its source. With a PRINTER, the taught-language conditions signalled are printed
first (errors with :KIND :ERROR, warnings with :KIND :WARNING) and then continue outwards."
  (let ((arguments (dependency-error-arguments reason))
        (*definition-location* (list :source path)))
    (flet ((report ()
             (apply #'vx-error arguments)))
      (if printer
          (handler-bind ((condition
                           (lambda (condition)
                             (cond ((%condition-of-class-p condition 'vx-serious-condition)
                                    (setf *vx-error-call-stack* (vx-call-stack condition))
                                    (funcall printer (list condition) :readablyp nil :kind :error))
                                   ((%condition-of-class-p condition 'vx-warning)
                                    (funcall printer (list condition)
                                             :readablyp nil :kind :warning))))))
            (report))
          (report)))))

;;; The course operations: a course gathers its file structs and initial files; everything else
;;; is above.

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
  (:documentation "MAP-DEPENDEES of FUNCTION over the course's graph and reasons."))

(defgeneric course-dependency-problems (course &key override-file override-metadata)
  (:documentation "The problems list of the course's files, with the metadata of OVERRIDE-FILE
replaced by OVERRIDE-METADATA when given."))

(defmethod course-dependency-nodes ((course course) &key override-file override-metadata)
  ;; Source and student files, of no lecture or of lectures up to the current one.
  (let ((pairs (course-all-files-and-metadata course '(:lisp))))
    (when override-file
      (setf pairs (pairs-with-metadata-override pairs override-file override-metadata)))
    (multiple-value-bind (paths metadata) (course-files pairs :lecture t :course course)
      (nreverse (mapcar (lambda (path metadata) (course-make-file-struct course path metadata))
                        paths metadata)))))

(defun %course-file-path (course path)
  "The path by which the course knows the file named like PATH, as the file structs hold it."
  (or (course-probe-file course (file-namestring path))
      (error 'course-file-not-found :pathname path)))

(defmethod course-make-file-struct ((course course) path metadata)
  (make-dependency-node (%course-file-path course path) (fm-depends-on metadata) (fm-loadp metadata)))

(defmethod course-source-dependency-graph ((course course) &key from-file)
  (let ((nodes (course-dependency-nodes course)))
    (if from-file
        (source-dependency-graph nodes (list (%course-file-path course from-file)))
        ;; The default files come from the listing; the nodes hold the paths the probe finds.
        (source-dependency-graph nodes
                                 (mapcar (lambda (path) (or (course-probe-file course (file-namestring path))
                                                            path))
                                         (course-default-files course))
                                 :loadp-only t))))

(defmethod course-map-dependees (function (course course) &key from-file)
  (multiple-value-bind (graph reasons) (course-source-dependency-graph course :from-file from-file)
    (map-dependees function graph reasons)))

(defmethod course-dependency-problems ((course course) &key override-file override-metadata)
  (dependency-problems (course-dependency-nodes course :override-file override-file
                                                       :override-metadata override-metadata)))
