;;; A condition's report as a person reads it in a warning or a load report: on one line, and with
;;; every printed object (#<input stream #P"…/x.wlib06" 0x7f…>, #<"CL" package>) said in words.
(in-package "EMBEDDED")

(defun %plain-object-text (text)
  "TEXT on one line with each printed object #<...> said in words: a file stream as its file's
name, a package as its name, anything else as \"an object\"."
  (with-output-to-string (out)
    (loop with start = 0
          for open = (search "#<" text :start2 start)
          do (write-string (substitute #\Space #\Newline (subseq text start (or open (length text)))) out)
             (unless open (return))
             (let* ((close (or (position #\> text :start open) (1- (length text))))
                    (object (subseq text open (1+ close)))
                    (file (search "#P\"" object))
                    (file-end (and file (position #\" object :start (+ file 3)))))
               (cond (file-end
                      (format out "~s" (file-namestring (subseq object (+ file 3) file-end))))
                     ((and (> (length object) 3) (char= (char object 2) #\"))
                      (write-string (subseq object 3 (or (position #\" object :start 3) 3)) out))
                     (t (write-string "an object" out)))
               (setf start (1+ close))))))

(defun plain-condition-text (condition)
  "The report of CONDITION on one line without printed Lisp objects, or its type when the report
itself fails."
  (%plain-object-text
   (or (ignore-errors (princ-to-string condition))
       (string (type-of condition)))))
