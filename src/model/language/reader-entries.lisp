;;; The entry of a message whose methods are all slot readers: it finds the slot's place in the
;;; object's class in a small table and reads it there, with the reader's label on the call
;;; stack, as the reader's own body does; the object system's dispatch is asked only when the
;;; table has no place for the object's class (first call, another class, wrong arguments).
;;; A traced reader, or any other kind of method, leaves the message to the object system.
(in-package "MODEL")

(defconstant +reader-entry-classes+ 8
  "How many classes the entry of a message of slot readers remembers.")

(defun recompute-message-entry (message)
  "Computes the entry of MESSAGE again, through the object system: a dispatch installed by hand
loses the object system's fast path (a call then costs several times as much)."
  (reinitialize-instance message))

(defun mark-slot-reader (message class slot-name)
  "Records that MESSAGE's method for CLASS reads SLOT-NAME, and computes MESSAGE's entry again."
  (let ((method (find-method message '() (list class) nil)))
    (when (typep method 'language::method)
      (setf (method-reader-slot-name method) slot-name)
      (recompute-message-entry message))))

(defun %untraced-reader-method-p (method)
  (and (typep method 'language::method)
       (method-reader-slot-name method)
       (method-stack-label-of method)
       (null (method-qualifiers method))
       (not (tracedp method))))

(defun reader-message-p (message)
  "True when every method of MESSAGE is an untraced slot reader."
  (let ((methods (clos:generic-function-methods message)))
    (and methods (every #'%untraced-reader-method-p methods))))

(defun %reader-entry-for (message object)
  "For the class of OBJECT: a vector of the slot's location record, the label to push, the cons
pushed last and the slot name; nil unless exactly one untraced reader applies."
  (let ((methods (compute-applicable-methods message (list object))))
    (when (and methods (null (rest methods)) (%untraced-reader-method-p (first methods)))
      (let* ((method (first methods))
             (record (slot-location-record (class-of object) (method-reader-slot-name method))))
        (and record
             (vector record (method-stack-label-of method) nil (method-reader-slot-name method)))))))

(defun reader-message-entry (message dispatch)
  "The entry of MESSAGE, a message of slot readers; DISPATCH is the object system's own."
  (declare (cl:function dispatch))
  (let ((entries '())
        (absent (load-time-value (make-symbol "ABSENT"))))
    (lambda (&optional (object absent) &rest more)
      (let ((entry (and (null more)
                        (loop for entry in entries
                              when (slot-location-record-fits-p (svref entry 0) object)
                                return entry))))
        (if entry
            (with-call-pushed ((svref entry 1) (svref entry 2))
              (slot-at-record object (svref entry 0) (svref entry 3)))
            (cond ((eq object absent) (funcall dispatch))
                  (more (apply dispatch object more))
                  (t (let ((new (%reader-entry-for message object)))
                       (when new
                         (setf entries (cons new (subseq entries 0 (min (length entries)
                                                                        (1- +reader-entry-classes+)))))))
                     (funcall dispatch object))))))))
