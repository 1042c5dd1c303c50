;;; A listener of plain Common Lisp (the window demo and the windows' own tests): reading decides
;;; completeness, evaluation answers its output as Lisp data.
(in-package "MODEL")

(defvar *plain-readtable* (nesting-bounded-readtable)
  "The standard syntax with the list depth bounded, so that deep input is an error, not a crash.")

(defun plain-input-complete-p (text package)
  "True when TEXT, read in PACKAGE, holds one whole expression; reader errors count as complete."
  (let ((*package* (or (find-package package) *package*))
        (*readtable* *plain-readtable*)
        (*read-eval* nil))
    (handler-case (progn (read-from-string text) t)
      (end-of-file () nil)
      (error () t))))

(defun plain-evaluate (text package)
  "Reads one expression of TEXT in PACKAGE, refuses more after it, evaluates it: (status item...),
status :OK, :ERROR or :ABORTED, each item (kind text...) with kind :PRINT, :WARNING, :ERROR or :NORMAL."
  (let* ((*package* (or (find-package package) *package*))
         (*readtable* *plain-readtable*)
         (*read-eval* nil)
         (items '())
         (out (make-string-output-stream))
         (in (make-string-input-stream "")))
    (labels ((flush ()
               (let ((s (get-output-stream-string out)))
                 (when (plusp (length s)) (push (list :print s) items))))
             (note (kind text) (flush) (push (list kind text) items))
             (report (c)
               (handler-case (princ-to-string c)
                 (serious-condition () (format nil "#<~a>" (type-of c))))))
      (let ((status
              (block run
                (restart-case
                    (handler-bind
                        ((warning (lambda (w)
                                    (note :warning (report w))
                                    (let ((r (find-restart 'muffle-warning w)))
                                      (when r (invoke-restart r)))))
                         (serious-condition (lambda (c)
                                              (note :error (report c))
                                              (return-from run :error))))
                      (let* ((*standard-output* out)
                             (*standard-input* in)
                             (*terminal-io* (make-two-way-stream in out))
                             (*query-io* *terminal-io*)
                             (*debug-io* *terminal-io*))
                        (multiple-value-bind (form end) (read-from-string text)
                          (let* ((marker (list :none))
                                 (rest (handler-case (read-from-string text nil marker :start end)
                                         (end-of-file () t))))
                            (unless (eq rest marker)
                              (error "Not a symbolic expression: ~a. " text)))
                          (let* ((values (multiple-value-list (eval form)))
                                 (texts (mapcar #'prin1-to-string values)))
                            (flush)
                            (push (cons :normal texts) items)
                            :ok))))
                  (abort ()
                    :report "Abandon the evaluation."
                    (values :aborted))))))
        (flush)
        (cons status (nreverse items))))))
