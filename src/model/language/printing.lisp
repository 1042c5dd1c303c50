;;; The text of one value as the listener shows it, bounded: a value whose printed form is endless
;;; (a circular list) or enormous (a list that shares its halves twenty times over, a number with a
;;; million digits) is cut off, so that printing it neither eats the memory nor freezes the window.
(in-package "MODEL")

(defparameter *printed-text-limit* 100000
  "The most characters of one printed value that reach the listener.")

(defconstant +printed-level-after-overflow+ 1000
  "The nesting shown of a value too deeply nested for the printer's stack.")

(defclass %bounded-text-stream (gray:fundamental-character-output-stream)
  ((buffer :initform (make-array 256 :element-type 'character :adjustable t :fill-pointer 0)
           :reader %bounded-buffer)
   (limit :initarg :limit :reader %bounded-limit))
  (:documentation "A string output stream that stops the printer once LIMIT characters are written."))

(defun %bounded-full (stream)
  (throw '%bounded-text-full stream))

(defmethod gray:stream-write-char ((stream %bounded-text-stream) character)
  (let ((buffer (%bounded-buffer stream)))
    (when (>= (fill-pointer buffer) (%bounded-limit stream)) (%bounded-full stream))
    (vector-push-extend character buffer (max 256 (fill-pointer buffer))))
  character)

(defmethod gray:stream-write-string ((stream %bounded-text-stream) string &optional (start 0) end)
  (let* ((end (or end (length string)))
         (buffer (%bounded-buffer stream))
         (room (- (%bounded-limit stream) (fill-pointer buffer)))
         (stop (min end (+ start (max room 0)))))
    (loop for i from start below stop
          do (vector-push-extend (char string i) buffer (max 256 (fill-pointer buffer))))
    (when (< stop end) (%bounded-full stream)))
  string)

(defmethod gray:stream-line-column ((stream %bounded-text-stream))
  (let* ((buffer (%bounded-buffer stream))
         (newline (position #\Newline buffer :from-end t)))
    (if newline (- (fill-pointer buffer) newline 1) (fill-pointer buffer))))

(defun short-printed-text (object readablyp)
  "The text of OBJECT when its printed form is known to be short (a fixnum, a character, a string
well inside the limit), printed straight to a string; otherwise NIL. Lines of numbers and short
texts are what a program prints most, and the bounding stream costs more than their printing."
  (when (or (typep object '(or fixnum character))
            (and (simple-string-p object) (< (* 2 (length object)) *printed-text-limit*)))
    (cond (readablyp (prin1-to-string object))
          ((stringp object) (copy-seq object))
          (t (princ-to-string object)))))

(defun bounded-print-text (function &optional (limit *printed-text-limit*))
  "The text FUNCTION writes to the stream it is given, cut off after LIMIT characters with a note
of the limit at the end."
  (let* ((stream (make-instance '%bounded-text-stream :limit limit))
         (complete (catch '%bounded-text-full (funcall function stream) t))
         (text (coerce (%bounded-buffer stream) 'simple-string)))
    (if (eq complete t)
        text
        (format nil "~a ... [cut off after ~:d characters]" text limit))))
