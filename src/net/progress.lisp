;;; The progress runner: long operations on a "Progress Worker" thread while the caller waits, with
;;; an abortable dialog after a delay. Everything the worker produces reaches the caller through the
;;; run's mailbox: values, warnings (re-signalled in the caller, in order), the serious condition
;;; that ended it (re-signalled there as an error), an abort, print requests and client calls.
;;;
;;; The caller itself serves the mailbox for the whole run: before the dialog it waits up to the
;;; delay, afterwards it waits in the dialog's event loop (progress_dialog.cpp), so print and call
;;; requests run on the caller's (GUI) thread throughout. This takes the place of the separate
;;; message-waiter and termination-waiter threads with the same observable order of events.
(in-package "PROGRESS")

(defvar *progress-lock* nil "The lock of the current top-level run, \"Progress Lock\".")
(defvar *progress-dialog* nil "The run whose dialog is shown (its token), otherwise NIL.")
(defvar *mailbox* nil "In a worker thread, the run's mailbox.")
(defvar *default-printer* nil "Printer for print requests made outside any worker.")
(defvar *ignore-progress* nil "When true, every run calls its function directly in the calling thread.")

(defvar *worker-run* nil "In a worker thread, its run: the thread's progress properties.")
(defvar *killable-section* nil "True in a worker while its function runs, where a kill may land.")

(defparameter *stack-limit-ceiling* (* 192 1024 1024)
  "The worker's C stack soft limit is extended on overflow only while it stays below this size,
well inside the real stack every Lisp thread gets (256 MB).")
(defparameter *max-stack-extensions* 12)

(defstruct (run (:constructor %make-run))
  token                      ; the waiting side's handle (progress_dialog.cpp)
  mailbox
  lock
  worker
  (killablep nil)            ; the worker's private :KILLABLEP
  (terminatep nil)           ; the worker's public :TERMINATEP
  (finished nil)             ; the worker has sent its message (or was killed) and is ending
  (abandoned nil)            ; nobody serves the mailbox any more
  abort-restart
  (kill-tag (list :kill))
  (stack-extensions 0)
  ;; Print requests not yet in the mailbox, oldest first, under the lock: a flood of prints
  ;; reaches the waiting side in batches, with one wake-up a batch instead of one a line.
  (prints nil)
  (prints-tail nil)
  (prints-count 0)
  (posted 0)                 ; messages put in the mailbox, counted under the lock
  (received 0))              ; messages the waiting side has taken out of it

(defun %now-ms ()
  (floor (* 1000 (get-internal-real-time)) internal-time-units-per-second))

;;; ---- In the worker ----------------------------------------------------------------------

(defun set-killablep (value)
  "Sets the calling worker's killable state."
  (let ((run *worker-run*))
    (when run
      (mp:with-lock ((run-lock run))
        (setf (run-killablep run) (and value t))))
    value))

(defun %abort-worker (run)
  (invoke-restart (or (run-abort-restart run) 'abort)))

(define-condition %run-aborted (condition) ()
  (:documentation "C++ code of a worker found the run's abort requested (progress::check_termination)."))

(defun %termination-requested-p ()
  (let ((run *worker-run*))
    (and run (mp:with-lock ((run-lock run)) (run-terminatep run)) t)))

(defun check-termination ()
  "In a worker whose abort was requested: ends the run through its abort restart."
  (let ((run *worker-run*))
    (when (and run (mp:with-lock ((run-lock run)) (run-terminatep run)))
      (%abort-worker run))
    nil))

(defparameter *most-queued-prints* 20000
  "A worker that prints faster than its lines are shown waits while this many are queued.")

(defun %take-prints (run)
  ;; Under the run's lock: the queued print requests, the queue emptied.
  (let ((prints (run-prints run)))
    (setf (run-prints run) nil (run-prints-tail run) nil (run-prints-count run) 0)
    prints))

(defun %post (run message &optional unless-abandoned)
  "Puts MESSAGE in the run's mailbox after the print requests queued before it; answers NIL and
posts nothing when UNLESS-ABANDONED and nobody serves the mailbox any more."
  (mp:with-lock ((run-lock run))
    (unless (and unless-abandoned (run-abandoned run))
      (let ((prints (%take-prints run)))
        (incf (run-posted run) (if prints 2 1))
        (when prints
          (mp:mailbox-send (run-mailbox run) (list :prints prints)))
        (mp:mailbox-send (run-mailbox run) message)
        t))))

(defun %send (run message)
  (%post run message)
  (%wake (run-token run)))

(defun %queue-print (run request)
  (let ((cell (list request))
        (first-p nil))
    (mp:with-lock ((run-lock run))
      (if (run-prints-tail run)
          (setf (cdr (run-prints-tail run)) cell)
          (setf (run-prints run) cell first-p t))
      (setf (run-prints-tail run) cell)
      (incf (run-prints-count run)))
    (when first-p
      (%wake (run-token run)))
    ;; Lines are not queued without end: the worker waits for the waiting side to take them, unless
    ;; the run is being stopped or nobody serves it any more.
    (loop while (and (> (run-prints-count run) *most-queued-prints*)
                     (not (run-terminatep run))
                     (not (run-abandoned run)))
          do (sleep 0.0005))))

(defun progress-print (argument-list &rest arguments)
  "In a worker, queues a print request and returns at once; elsewhere applies the default printer."
  (let ((run *worker-run*))
    (cond ((and run *mailbox*) (%queue-print run (cons argument-list arguments)))
          (*default-printer* (apply *default-printer* argument-list arguments))))
  nil)

(defun progress-call-in-client-process (function &rest arguments)
  "Answers FUNCTION's first value, computed on the waiting side when called in a worker."
  (let ((run *worker-run*))
    (if (not (and run *mailbox*))
        (values (apply function arguments))
        (let ((result (mp:make-mailbox :name "Progress Client Process Fun Result Mailbox")))
          (unless (%post run (list :call (list* result function arguments)) t)
            (%abort-worker run))
          (%wake (run-token run))
          (let ((answer (mp:mailbox-read result)))
            (ecase (first answer)
              (:value (second answer))
              (:error (error (second answer)))
              (:abort (%abort-worker run))))))))

(defun %kill-interrupt ()
  ;; Runs in the worker when the user aborts a killable run. It acts only inside the function's
  ;; catch, and a worker that has meanwhile become unkillable is asked to stop instead.
  (let ((run *worker-run*))
    (when (and run *killable-section*)
      ;; Inside C++ code (a host function) a throw would skip its destructors: ask it to stop.
      (if (and (run-killablep run) (not (%in-host-code-p)))
          (throw (run-kill-tag run) :killed)
          (setf (run-terminatep run) t)))))

(defun %extend-stack (condition)
  ;; Innermost handler: a deep recursion in the worker gets more stack, a bounded number of times.
  (let ((run *worker-run*)
        (restart (find-restart 'continue condition)))
    (when (and run restart
               (eq (ext:stack-overflow-type condition) 'ext:c-stack)
               (< (run-stack-extensions run) *max-stack-extensions*)
               (< (* 3/2 (ext:get-limit 'ext:c-stack)) *stack-limit-ceiling*))
      (incf (run-stack-extensions run))
      (invoke-restart restart))))

(defun %call-handler-hook (hook condition)
  ;; A failing hook (say the log cannot be written) must not replace the condition being reported.
  (when hook
    (handler-case (funcall hook condition)
      (serious-condition (failure)
        (ignore-errors
         (format *error-output* "~&varnix: the progress handler hook failed: ~a~%" failure))))))

(defun worker-fun (run options function arguments)
  (let ((*worker-run* run)
        (warnings '())
        (killed nil)
        (message nil))
    (unwind-protect
         (setf message
               (block run
                 (handler-bind ((warning (lambda (warning)
                                           (push warning warnings)
                                           (muffle-warning warning))))
                   (handler-bind ((serious-condition
                                    (lambda (condition)
                                      (%call-handler-hook (getf options :handler-hook) condition)
                                      (return-from run
                                        (list :serious-condition condition :warnings (reverse warnings))))))
                     (restart-case
                         (progn
                           (setf (run-abort-restart run) (find-restart 'abort))
                           (let ((*mailbox* (run-mailbox run)))
                             (handler-bind ((%run-aborted (lambda (condition)
                                                            (declare (ignore condition))
                                                            (%abort-worker run)))
                                            (ext:stack-overflow #'%extend-stack))
                               (let ((result (catch (run-kill-tag run)
                                               (let ((*killable-section* t))
                                                 (cons :done (multiple-value-list (apply function arguments)))))))
                                 (if (and (consp result) (eq (car result) :done))
                                     (list :values (cdr result) :warnings (reverse warnings))
                                     (progn (setf killed t) nil))))))
                       (abort ()
                         :report "Abort the operation."
                         (list :abortp t :warnings (reverse warnings))))))))
      (setf (run-abort-restart run) nil)
      (when (and message (not killed))
        (%post run message))
      (setf (run-finished run) t)
      (%wake (run-token run)))))

;;; ---- On the waiting side ----------------------------------------------------------------

(defun progress-worker-terminator (run)
  "Decides how an abort reaches the worker: NIL lets it be killed now; T means it was asked to stop
at its next CHECK-TERMINATION."
  (mp:with-lock ((run-lock run))
    (if (run-killablep run)
        nil
        (progn (setf (run-terminatep run) t) t))))

(defun %terminate-worker (run)
  (unless (progress-worker-terminator run)
    (let ((worker (run-worker run)))
      (when (and worker (mp:process-active-p worker))
        (ignore-errors (mp:interrupt-process worker #'%kill-interrupt))))))

(defun %answer-abandoned-calls (run)
  (loop for message = (mp:mailbox-try-read (run-mailbox run))
        while message
        when (eq (first message) :call)
          do (mp:mailbox-send (first (second message)) (list :abort))))

(defun call-from-mailbox (request)
  ;; CALL-FROM-MAILBOX: answers the time it took, which does not count toward the dialog delay.
  (destructuring-bind (result function &rest arguments) request
    (let ((start (%now-ms)))
      (mp:mailbox-send result
                       (handler-case (list :value (values (apply function arguments)))
                         (serious-condition (condition) (list :error condition))))
      (- (%now-ms) start))))

(defparameter *abort-grace-ms* 300
  "How long an aborted worker may take to stop at its own next check before it is interrupted.")

(defun pd-abort (run)
  ;; PD-ABORT and the termination wait: the worker is asked to stop, then killed if it has not
  ;; stopped by itself (an interrupt that lands while it holds one of the system's own locks can
  ;; leave that lock taken), and the caller waits for it to end. Calls it makes meanwhile are
  ;; answered with an abort so it cannot hang.
  (mp:with-lock ((run-lock run)) (setf (run-terminatep run) t))
  (let ((waited 0))
    (loop until (or (run-finished run) (>= waited *abort-grace-ms*))
          do (let ((message (mp:mailbox-try-read (run-mailbox run))))
               (cond ((and message (eq (first message) :call))
                      (mp:mailbox-send (first (second message)) (list :abort)))
                     (message nil)
                     (t (%wait (run-token run) 20)
                        (incf waited 20))))))
  (unless (run-finished run)
    (%terminate-worker run))
  (loop until (run-finished run)
        do (let ((message (mp:mailbox-try-read (run-mailbox run))))
             (cond ((and message (eq (first message) :call))
                    (mp:mailbox-send (first (second message)) (list :abort)))
                   (message nil)
                   ((not (%wait (run-token run) 100))
                    ;; A kill that landed in C++ code only asked the worker to stop; a killable
                    ;; worker is tried again until one lands in its Lisp code.
                    (unless (run-finished run)
                      (%terminate-worker run))))))
  (ignore-errors (mp:process-join (run-worker run)))
  :aborted)

(defun %steal-prints (run)
  ;; The waiting side takes the queued prints itself when everything posted has been read (so no
  ;; older message is still on its way); it never waits for the lock, which a worker may hold
  ;; while the mailbox is full.
  (when (and (run-prints run) (mp:get-lock (run-lock run) nil))
    (unwind-protect
         (and (= (run-posted run) (run-received run))
              (let ((prints (%take-prints run)))
                (and prints (list :stolen-prints prints))))
      (mp:giveup-lock (run-lock run)))))

(defun %print-requests (printer requests)
  ;; Consecutive requests with the same options become one printer call of all their elements.
  (loop while requests
        do (let* ((options (cdr (first requests)))
                  (elements (loop while (and requests (equal (cdr (first requests)) options))
                                  append (car (pop requests)))))
             (apply printer elements options))))

(defun progress-wait-on-mailbox (run printer start delay message-text)
  (let ((token (run-token run))
        (deadline (+ start delay))
        (dialog-shown nil)
        (dialog-tried nil))
    (loop
      (when (%abort-requested-p token)
        (return (pd-abort run)))
      (let ((message (or (mp:mailbox-try-read (run-mailbox run))
                         (%steal-prints run))))
        (when (and message (not (eq (first message) :stolen-prints)))
          (incf (run-received run)))
        (cond ((null message)
               (cond ((and (not dialog-tried) (>= (%now-ms) deadline))
                      (setf dialog-tried t
                            dialog-shown (%show-dialog token message-text))
                      (when dialog-shown (setf *progress-dialog* token)))
                     ((run-prints run) (%wait token 1))  ; queued lines it could not take yet
                     (dialog-tried (%wait token nil))
                     (t (%wait token (max 1 (- deadline (%now-ms)))))))
              ((member (first message) '(:prints :stolen-prints))
               (when printer (%print-requests printer (second message))))
              ((eq (first message) :message)
               (setf message-text (second message))
               (when dialog-shown (%set-dialog-message token message-text)))
              ((eq (first message) :call)
               (let ((spent (call-from-mailbox (second message))))
                 (unless dialog-tried (incf deadline spent))))
              (t (return message)))))))

(defun %finish-run (run)
  (mp:with-lock ((run-lock run))
    (setf (run-abandoned run) t))
  (%answer-abandoned-calls run)
  ;; Left early (a printer's error, a throw): the worker must not go on unseen.
  (unless (run-finished run)
    (%terminate-worker run))
  (setf *progress-dialog* nil)
  (%run-end (run-token run)))

(defun %standard-initial-bindings ()
  (list (cons '*package* *package*)
        (cons '*readtable* *readtable*)
        (cons '*default-pathname-defaults* *default-pathname-defaults*)))

(defun %start-worker (run options function arguments)
  (let* ((given (getf options :initial-bindings))
         (bindings (append given (remove-if (lambda (b) (assoc (car b) given)) (%standard-initial-bindings))))
         (symbols (mapcar #'car bindings))
         (values (mapcar #'cdr bindings)))
    ;; A thread that cannot be made (no address space left) is an error of the run, never a wait
    ;; for nobody.
    (or (embedded:make-worker-thread "Progress Worker"
                                     (lambda ()
                                       (progv symbols values
                                         (worker-fun run options function arguments))))
        (error "The program could not start a thread for this work. Close other programs and try again. "))))

(defun %abort-caller ()
  (invoke-restart 'abort))

(defun progress-result (outcome)
  (when (eq outcome :aborted)
    (%abort-caller))
  (dolist (warning (getf outcome :warnings))
    (utils::%signal-warning warning))
  (cond ((getf outcome :abortp) (%abort-caller))
        ((getf outcome :serious-condition) (error (getf outcome :serious-condition)))
        (t (values-list (getf outcome :values)))))

(defun %call-with-progress (options function arguments)
  (let* ((lock (mp:make-lock :name "Progress Lock"))
         (run (%make-run :token (%run-begin)
                         :mailbox (mp:make-mailbox :name "Progress Mailbox")
                         :lock lock
                         :killablep (and (getf options :killablep) t)))
         (delay (round (* 1000 (getf options :dialog-delay 1))))
         (start (%now-ms))
         (outcome nil))
    (setf *progress-lock* lock
          *progress-dialog* nil)
    (unwind-protect
         (progn
           (setf (run-worker run) (%start-worker run options function arguments))
           (setf outcome (progress-wait-on-mailbox run (getf options :printer) start delay
                                            (getf options :message "Computing…"))))
      (%finish-run run))
    (progress-result outcome)))

(defun call-with-progress (options function &rest arguments)
  "Runs FUNCTION on a worker thread behind an abortable dialog and answers its values."
  (let ((run *worker-run*))
    (cond (*ignore-progress* (apply function arguments))
          (run
           ;; A nested run: the outer run's worker, dialog and abort stay; only the killable state changes.
           (let ((old (run-killablep run)))
             (set-killablep (getf options :killablep))
             (unwind-protect (apply function arguments)
               (set-killablep old))))
          (t (%call-with-progress options function arguments)))))

(defmacro with-progress ((&rest options) &body body)
  `(call-with-progress (list ,@options) (lambda () ,@body)))

(defun message (format-control &rest arguments)
  "Changes the text of the run's dialog; in a worker the text goes through the run's mailbox, so a
dialog shown later starts with it."
  (let ((text (apply #'format nil format-control arguments))
        (run *worker-run*))
    (cond ((and run *mailbox*) (%send run (list :message text)))
          (*progress-dialog* (%set-dialog-message *progress-dialog* text)))
    nil))

(defun progress-init (&key default-printer)
  (setf *default-printer* default-printer))

(defun %call-host-work-with-progress (options log-errors-p work-id)
  ;; progress::call_with_progress: C++ work run by the worker (its delay comes in milliseconds).
  (let ((options (list* :dialog-delay (/ (getf options :dialog-delay 1000) 1000)
                        :handler-hook (and log-errors-p #'utils:log-error-to-file)
                        options)))
    (call-with-progress options #'%run-host-work work-id)))
