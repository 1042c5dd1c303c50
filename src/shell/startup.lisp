;;; The parts of the start-up that a program patch may replace, and the program-wide handler of
;;; unhandled Lisp errors. Each step is a C++ operation reached through %STARTUP-STEP.
(in-package "MODEL")

(export '(init-with-patches ide-debugger-hook))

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
  (let ((abort (find-restart 'abort condition))
        (text (embedded::%condition-text condition)))
    (cond ((null abort)
           (ignore-errors (%report-unhandled-error text nil))
           (ext:quit 1))
          ((%editor-error-p condition)
           (ignore-errors (%beep))
           (invoke-restart abort))
          (t
           (ignore-errors (%report-unhandled-error text t))
           (invoke-restart abort)))))
