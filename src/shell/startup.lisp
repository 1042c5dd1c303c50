;;; The parts of the start-up that a program patch may replace, and the program-wide handler of
;;; unhandled Lisp errors. Each step is a C++ operation reached through %STARTUP-STEP.
(in-package "MODEL")

(export '(init-patches init-with-patches ide-debugger-hook *use-development-patches* *use-development-libraries*))

;; The switches live in the C++ start-up; these names read them.
(define-symbol-macro *use-development-patches* (%use-development-patches))
(define-symbol-macro *use-development-libraries* (%use-development-libraries))

(defun init-patches ()
  "PATCHES-INIT with the program's values: the type wpatchNN for the embedded system's compiled-file
version, the base internal version, and the development directory when development patches are used."
  (patches:patches-init (format nil "~a~2,'0d" "wpatch" patches:*binary-file-version-number*)
                        patches:*base-internal-version*
                        (and *use-development-patches* (patches:development-patches-directory))))

(defun init-with-patches ()
  "Everything of the start-up after the patches are loaded. Called through this name, so a patch
that redefines it replaces all that follows."
  (%startup-step "log-reopen")
  (%startup-step "course-plists")
  (%startup-step "preferences")   ; INIT-PREFERENCES
  (%startup-step "sync-root"))

(defun %startup-step (name)
  ;; A step that abandons the start-up (Abort in a progress dialog) unwinds the whole start-up.
  (when (eq (%run-startup-step name) :abandoned)
    (abort)))

(defun %editor-error-p (condition)
  (let ((name (find-symbol "EDITOR-ERROR" "MODEL")))
    (and name (find-class name nil) (typep condition name))))

(defun ide-debugger-hook (condition previous-hook)
  "Reports a condition nothing handled and abandons the current command; quits when there is none."
  (declare (ignore previous-hook))
  (let ((abort (find-restart 'abort condition)))
    (cond ((null abort)
           ;; Logged here, where the backtrace is the failing thread's own.
           (ignore-errors (utils::%log-error-quietly condition))
           (ignore-errors (%show-unhandled-error nil))
           (ext:quit 1))
          ((%editor-error-p condition)
           (ignore-errors (%beep))
           (invoke-restart abort))
          (t
           (ignore-errors (utils::%log-error-quietly condition))
           (ignore-errors (%show-unhandled-error t))
           (invoke-restart abort)))))

(defun use-ide-debugger-hook (on)
  "Makes IDE-DEBUGGER-HOOK the program-wide debugger hook when ON, else the boundary's own one."
  (let ((hook (if on #'ide-debugger-hook #'embedded::%debugger-hook)))
    (setf *debugger-hook* hook
          ext:*invoke-debugger-hook* hook)
    on))
