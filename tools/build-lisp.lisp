;;; Build-time compiler for one Lisp module of the program (driven by cmake/VxLisp.cmake).
;;; Loads the earlier modules' sources, compiles this module's files to object code (loading each
;;; after compiling it, so later files see its macros) and packs them into a static library.
(require :cmp)
(setf *compile-verbose* nil *compile-print* nil *load-verbose* nil)
(defun fail (fmt &rest args)
  (format *error-output* "~&build-lisp: ~?~%" fmt args)
  (ext:quit 1))
(handler-bind ((serious-condition (lambda (c) (fail "~a" c))))
  (let* ((manifest (with-open-file (in cl-user::*manifest*) (read in)))
         (objdir (getf manifest :objdir))
         (objects '()))
    (dolist (file (getf manifest :preload))
      (load file))
    ;; Loading the boundary installs the bytecode compiler for run time; building needs the native one.
    (ext:install-c-compiler)
    (dolist (file (getf manifest :sources))
      (ext:install-c-compiler)
      (let ((object (make-pathname :name (pathname-name file) :type "o" :defaults objdir)))
        ;; Loaded program code may have switched COMPILE to bytecodes (the runtime does so at
        ;; boot); object files need the native compiler.
        (ext:install-c-compiler)
        ;; Definitions record their file relative to the source tree: the program names no path of
        ;; the machine it was built on.
        (let ((output (compile-file file :system-p t :output-file object
                                         :source-truename (pathname (enough-namestring file (getf manifest :source-root))))))
          (unless output
            (fail "compiling ~a failed" file))
          (push output objects)))
      (load file))
    (funcall (intern "BUILD-STATIC-LIBRARY" "C") (getf manifest :library)
             :lisp-files (reverse objects)
             :init-name (getf manifest :init-name))))
(ext:quit 0)
