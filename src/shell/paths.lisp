;;; Application paths as Lisp sees them. The operations themselves are C++ host functions of
;;; MODEL taking and returning namestrings (local: native, remote: "http://host:port/varnix/...");
;;; they are registered at start-up by shell::install_lisp_bindings.
(in-package "MODEL")

(export '(*courses-directory-name* *student-directory-name* *remote-root* *debug-remote-root*
          app-data-path local-sync-path remote-sync-path courses-subpath local-student-path
          document-path-name remote-path-p local-path-p in-app-data-path-p source-file-read-only-p
          reset-local-student-path user-dir-dir dirp inside-dir-p dir-butlast directory-name dir-last
          file-or-dir-namestring path-case move-user-directory))

(defvar *courses-directory-name* "courses/")
(defvar *student-directory-name* "VX Varnix/")

;; The server roots belong to the C++ side (build setting, --server, :DEBUG-ROOT-P); reading the
;; names always gives the current root.
(define-symbol-macro *remote-root* (%remote-root))
(define-symbol-macro *debug-remote-root* (%debug-remote-root))

(defmacro path-case (path &body clauses)
  "Evaluates the (:LOCAL ...) clause for a local path, the (:REMOTE ...) clause for a path below
the server root."
  (let ((p (gensym "PATH")))
    `(let ((,p ,path))
       (if (remote-path-p ,p)
           (progn ,@(rest (assoc :remote clauses)))
           (progn ,@(rest (assoc :local clauses)))))))
