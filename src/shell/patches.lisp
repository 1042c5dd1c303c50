;;; Program patches: compiled files that redefine parts of the program when loaded at start-up,
;;; chained by internal version numbers. A patch file's first form is a PATCH form, which hands back
;;; the patch's information when the file is loaded for its information only.
;;;
;;; Patches come from the course server, so they are code from outside with every right of the
;;; program: a patch file is loaded (for its information too) only when its detached signature
;;; verifies with a trusted key. Development patches, compiled here from local sources, are exempt.
(in-package "PATCHES")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*patch-filename-type* *program-version* *loaded-patches* *development-patches-directory*
            *patch-load-state* *binary-file-version-number* *base-internal-version* *this-dir*
            patch patch-info make-patch-info patch-info-p
            pi-name pi-documentation pi-file-name pi-version pi-min-program-version pi-obsolete
            patches-init program-version loaded-patches loaded-patch-file-names patch-filename-type patch-files
            load-patch-info load-patch-infos filter-patch-infos load-patch load-patches
            development-patches-directory development-patches compiled-patch-pathname
            compile-development-patches patch-refused patch-refused-path patch-refused-reason)))

;;; ------------------------------------------------------------------------------------------
;;; Module state

(defvar *patch-filename-type* nil "File type of compiled patch files; only files of this type are patches.")
(defvar *loaded-patches* '() "Information records of the patches loaded, newest first.")
(defvar *development-patches-directory* nil "Directory of patch sources in development mode, else NIL.")
(defvar *patch-load-state* nil "While a patch file loads: :INFO (only its information is wanted) or :LOAD.")
(defvar *binary-file-version-number* 6 "The compiled-file version of the embedded system.")
(defvar *this-dir* nil "The developer's source directory (development patches are in ../Patches/ of it).")

;; The version lives in the C++ start-up, which writes it into every error-log entry.
(define-symbol-macro *program-version* (%program-version))
(defsetf %program-version %set-program-version)
(define-symbol-macro *base-internal-version* (%base-internal-version))

(defstruct (patch-info (:conc-name pi-))
  "What a patch says of itself in its PATCH form."
  name documentation file-name version min-program-version obsolete)

;;; ------------------------------------------------------------------------------------------
;;; The PATCH form

(defun %patch-form (name documentation version min-program-version obsolete)
  ;; In information mode the loading of the file ends here with the record.
  (when (eq *patch-load-state* :info)
    (throw '%patch-info
      (make-patch-info :name name :documentation documentation
                       :file-name (and *load-truename* (namestring (embedded:lisp-pathname *load-truename*)))
                       :version version :min-program-version min-program-version
                       :obsolete (if (listp obsolete) obsolete (list obsolete)))))
  nil)

(defmacro patch (name documentation version min-program-version &key obsolete)
  "The first form of a patch file: its name, documentation, the version it brings the program to,
the lowest version it applies to, and the names of older patches it makes obsolete."
  `(%patch-form ',name ,documentation ,version ,min-program-version ',obsolete))

;;; ------------------------------------------------------------------------------------------
;;; Refused patch files

(define-condition patch-refused (utils:user-warning)
  ((path :initarg :path :reader patch-refused-path)
   (reason :initarg :reason :reader patch-refused-reason))
  (:report (lambda (condition stream)
             (format stream "The program patch ~a was not loaded: ~a"
                     (file-namestring (patch-refused-path condition))
                     (patch-refused-reason condition))))
  (:documentation "A patch file that is not loaded: no valid signature, or it could not be read."))

(defun %refuse-patch (path reason)
  "Logs and reports a patch file that is skipped; the start-up goes on without it."
  (let ((warning (make-condition 'patch-refused :path path :reason reason)))
    (ignore-errors (utils:log-error-to-file warning))
    (utils:user-warn warning)
    nil))

(defun %development-patch-p (file)
  (let ((directory *development-patches-directory*))
    (and directory
         (let ((dir (namestring (embedded:os-truename directory)))
               (name (namestring (embedded:os-truename file))))
           (and (<= (length dir) (length name)) (string= dir name :end2 (length dir)))))))

(defun %signature-problem (file)
  "NIL when the file may run: a development patch, or a valid signature from a trusted key."
  (if (%development-patch-p file)
      nil
      (%patch-signature-problem (namestring file))))

(defun %error-text (condition)
  (embedded:plain-condition-text condition))

;;; ------------------------------------------------------------------------------------------
;;; Interfaces

(defun patches-init (patch-file-type program-version &optional development-directory)
  "Sets the module state; called once, before any other operation."
  (setf *patch-filename-type* patch-file-type
        *program-version* program-version
        *loaded-patches* '()
        *development-patches-directory* development-directory)
  ;; Patch files load as compiled code whatever their type.
  (unless (assoc patch-file-type ext:*load-hooks* :test #'string-equal)
    (setf ext:*load-hooks* (append ext:*load-hooks* (list (cons patch-file-type #'si::load-bytecodes)))))
  patch-file-type)

(defun program-version () *program-version*)
(defun loaded-patches () *loaded-patches*)
(defun patch-filename-type () *patch-filename-type*)
(defun loaded-patch-file-names ()
  "The file names of the patches loaded, oldest first (the patch floor keeps them)."
  (reverse (mapcar (lambda (info) (file-namestring (pi-file-name info))) *loaded-patches*)))

(defun patch-info (patch)
  "The record of a loaded patch of that name (first match), or the record itself."
  (if (patch-info-p patch)
      patch
      (find patch *loaded-patches* :key #'pi-name)))

(defun patch-files (directory)
  "All files of the patch file type in the directory and, at any depth, its subdirectories."
  (sort (embedded:os-directory (merge-pathnames (make-pathname :directory '(:relative :wild-inferiors)
                                                   :name :wild :type *patch-filename-type*)
                                    (pathname directory)))
        #'string< :key #'namestring))

(defun load-patch-info (file)
  "The file's PATCH-INFO, read without loading the patch."
  (let ((info (catch '%patch-info
                (let ((*patch-load-state* :info)
                      (*package* (find-package "PATCHES")))
                  (embedded:os-load file :verbose nil :print nil))
                nil)))
    (unless (patch-info-p info)
      (error "~s is not a patch file!" file))
    info))

(defun load-patch-infos (directory)
  "The records of the patch files of the directory that may run, in listing order. A file that is
not signed by a trusted key, or that is damaged, is skipped with a warning before any of its code
runs, the information pass included."
  (loop for file in (patch-files directory)
        for problem = (%signature-problem file)
        for info = (if problem
                       (%refuse-patch file problem)
                       (handler-case (load-patch-info file)
                         (error (condition) (%refuse-patch file (%error-text condition)))))
        when info collect info))

(defun filter-patch-infos (infos)
  "The records to load, in loading order: newest first, each one applicable to the version before
this run's patches and not made obsolete by a newer kept one; returned in ascending version."
  (let ((rest (sort (copy-list infos) #'> :key #'pi-version))
        (kept '()))
    (loop while rest
          do (let ((info (pop rest)))
               (unless (or (<= (pi-version info) *program-version*)
                           (> (pi-min-program-version info) *program-version*))
                 (push info kept)
                 (let ((obsolete (pi-obsolete info)))
                   (setf rest (remove-if (lambda (other) (member (pi-name other) obsolete)) rest))))))
    kept))

(defun load-patch (info)
  "Loads the patch and advances the version."
  (let ((problem (%signature-problem (pi-file-name info))))
    ;; The file may have changed since its information was read.
    (when problem
      (error "The program patch ~a was not loaded: ~a" (file-namestring (pi-file-name info)) problem)))
  (let ((*patch-load-state* :load)
        (*package* (find-package "PATCHES")))
    (embedded:os-load (pi-file-name info) :verbose nil :print nil))
  (push info *loaded-patches*)
  (setf *program-version* (pi-version info))
  info)

(defun load-patches (directory)
  "Loads every applicable patch of the directory, in ascending version order."
  (unless (and *patch-filename-type* *program-version*)
    (error "Patches not initialized (call patches-init)"))
  (when (embedded:os-probe-file directory)
    (dolist (info (filter-patch-infos (load-patch-infos directory)))
      (load-patch info)))
  *program-version*)

(defun development-patches-directory ()
  "The directory of development patch sources: ../Patches/ of the developer's source directory."
  (and *this-dir*
       (merge-pathnames (make-pathname :directory '(:relative :back "Patches")) (pathname *this-dir*))))

(defun development-patches ()
  "The patch sources of the development directory, sorted by name without regard to case."
  (let ((directory *development-patches-directory*))
    (and directory
         (sort (remove-if (lambda (file) (string-equal (pathname-name file) "Patches"))
                          (embedded:os-directory (merge-pathnames (make-pathname :directory '(:relative :wild-inferiors)
                                                                     :name :wild :type "lisp")
                                                      (pathname directory))))
               #'string-lessp :key #'file-namestring))))

(defun compiled-patch-pathname (source &optional (type *patch-filename-type*))
  "Where the compiled form of a source goes: its name without the leading number, trimmed, with the
patch file type, beside it (\"201 fix-reader.lisp\" -> \"fix-reader.wpatch06\")."
  (let* ((name (pathname-name source))
         (digits (or (position-if-not #'digit-char-p name) (length name))))
    (make-pathname :name (string-trim '(#\Space #\Tab) (subseq name digits)) :type type :defaults source)))

(defun %compile-patch-source (source output)
  "Compiles a patch source into OUTPUT, whole or not at all (no file is left that a later start
would take for the compiled patch). Answers OUTPUT, or NIL."
  (let ((*package* (find-package "PATCHES"))
        (*readtable* (copy-readtable nil)))
    (handler-bind ((warning #'muffle-warning))
      (let ((written (embedded:os-compile-file-atomically source output)))
        (and written (pathname written))))))

(defun compile-development-patches ()
  "Compiles the development patch sources whose compiled file is missing or older; a source whose
name contains \"macros\" is loaded at once, so later patches can use its macros."
  (dolist (source (development-patches))
    (let ((output (compiled-patch-pathname source)))
      (restart-case
          (progn
            (when (or (not (embedded:os-probe-file output))
                      (< (embedded:os-file-write-date output) (embedded:os-file-write-date source)))
              (let ((written (ignore-errors (%compile-patch-source source output))))
                (unless written
                  (error "File ~s not compiled. " (namestring source)))))
            (when (search "macros" (file-namestring source) :test #'char-equal)
              (let ((*patch-load-state* :load)
                    (*package* (find-package "PATCHES")))
                (embedded:os-load output :verbose nil :print nil))))
        (continue ()
          :report "Continue compiling other patches."
          nil)))))

(defun %start-up-load-patches (directory)
  "The start-up's patch loading: a patch that fails is reported and the start-up goes on with the
patches loaded before it; the version stays at the last one loaded."
  (handler-case (load-patches directory)
    (error (condition)
      (ignore-errors (utils:log-error-to-file condition))
      (utils:user-warn "~a" (%error-text condition))
      *program-version*)))

(defun %start-up-compile-development-patches ()
  "Development mode: a source that does not compile is reported and the others are compiled."
  (handler-bind ((error (lambda (condition)
                          (let ((restart (find-restart 'continue condition)))
                            (when restart
                              (utils:user-warn "~a" (%error-text condition))
                              (invoke-restart restart))))))
    (compile-development-patches)))
