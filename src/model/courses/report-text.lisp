;;; What a solution can put into a test report (what it prints, the texts of its errors, the names
;;; of tests it tries to define) is written there as data: cut at a stated size, with the original
;;; length, and every line of it after the first indented, so that no such text can start a line
;;; of the report's own structure (a "Test", "Počet chyb" or summary line, a student's heading).
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*report-data-limit* +report-data-indent+ report-data-text call-capturing-report-data
            make-report-data-stream report-data-stream-text)
          "MODEL"))

(defparameter *report-data-limit* 2000
  "The most characters of one solution-made text that a report shows.")

(defparameter +report-data-indent+ "    | "
  "What each further line of a solution-made text starts with in a report.")

(defclass %report-data-stream (gray:fundamental-character-output-stream)
  ((kept :initform (make-array 256 :element-type 'character :adjustable t :fill-pointer 0)
         :reader %report-data-kept)
   (total :initform 0 :accessor %report-data-total))
  (:documentation "Keeps the first *REPORT-DATA-LIMIT* characters written to it and counts all."))

(defmethod gray:stream-write-char ((stream %report-data-stream) character)
  (let ((kept (%report-data-kept stream)))
    (when (< (fill-pointer kept) *report-data-limit*)
      (vector-push-extend character kept))
    (incf (%report-data-total stream)))
  character)

(defmethod gray:stream-write-string ((stream %report-data-stream) string &optional (start 0) end)
  (let* ((end (or end (length string)))
         (kept (%report-data-kept stream))
         (stop (min end (+ start (max 0 (- *report-data-limit* (fill-pointer kept)))))))
    (loop for i from start below stop do (vector-push-extend (char string i) kept))
    (incf (%report-data-total stream) (- end start)))
  string)

(defmethod gray:stream-line-column ((stream %report-data-stream))
  (let* ((kept (%report-data-kept stream))
         (newline (position #\Newline kept :from-end t)))
    (if newline (- (fill-pointer kept) newline 1) (fill-pointer kept))))

(defun %line-break-char-p (character)
  (member (char-code character) '(10 11 12 13 133 8232 8233)))

(defun report-data-text (text &optional (total (length text)))
  "TEXT as data of a report: its first *REPORT-DATA-LIMIT* characters (of TOTAL written), \"…\" and
the original length when cut, each line break followed by the indentation."
  (let ((cut (> total (min (length text) *report-data-limit*)))
        (text (subseq text 0 (min (length text) *report-data-limit*))))
    (with-output-to-string (out)
      (loop with i = 0
            while (< i (length text))
            do (let ((character (char text i)))
                 (cond ((%line-break-char-p character)
                        ;; CR LF is one line break.
                        (when (and (char= character #\Return) (< (1+ i) (length text))
                                   (char= (char text (1+ i)) #\Newline))
                          (incf i))
                        (terpri out)
                        (write-string +report-data-indent+ out))
                       (t (write-char character out))))
               (incf i))
      (when cut
        (format out "~c (zkráceno, celkem ~d znaků)" (code-char 8230) total)))))

(defun make-report-data-stream ()
  "A stream that keeps the start of what is written to it and counts the rest."
  (make-instance '%report-data-stream))

(defun report-data-stream-text (stream)
  "What was written to STREAM, as report data."
  (report-data-text (coerce (%report-data-kept stream) 'simple-string) (%report-data-total stream)))

(defun call-capturing-report-data (function)
  "Calls FUNCTION with a stream that keeps the start of what is written to it; answers the report
data text of what it wrote and FUNCTION's values as a list."
  (let* ((stream (make-report-data-stream))
         (values (multiple-value-list (funcall function stream))))
    (values (report-data-stream-text stream) values)))
