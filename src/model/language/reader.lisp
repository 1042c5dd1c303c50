;;; The restricted reader of the taught language: the minimal readtable, reading one expression
;;; with exact messages, probing reads that never signal, and symbols named by editor text.
(in-package "MODEL")

;;; Temporary packages

(defvar *temp-packages* (make-hash-table :test 'eq)
  "Packages made by WITH-TEMP-PACKAGE that are still alive.")

(defun unique-package-name ()
  "A generated name that no existing package has."
  (loop for name = (symbol-name (gensym "VX-TEMP-"))
        unless (find-package name) return name))

(defun %delete-temp-package (package)
  (when (and package (gethash package *temp-packages*))
    (remhash package *temp-packages*)
    (when (package-name package)
      (delete-package package))))

(defmacro with-temp-package (&body body)
  "Evaluates BODY with a fresh package that uses no other package current; the package is deleted
when BODY is left in any way."
  (let ((package (gensym "PACKAGE")))
    `(let ((,package nil))
       (unwind-protect
            (progn
              (setf ,package (make-package (unique-package-name) :use nil))
              (setf (gethash ,package *temp-packages*) t)
              (let ((*package* ,package))
                ,@body))
         (%delete-temp-package ,package)))))

;;; The minimal readtable

(defparameter +max-read-nesting+ 2000
  "Lists nested deeper than this are refused: the reader recurses once per level, and a text of
50,000 opening parentheses would otherwise overflow the stack of whichever thread reads it.")

(defvar *read-nesting* 0 "How many lists the reader is inside.")

(defparameter +standard-list-reader+ (get-macro-character #\( (copy-readtable nil)))

(defun %nesting-bounded-list-reader (stream character)
  (let ((*read-nesting* (1+ *read-nesting*)))
    (when (> *read-nesting* +max-read-nesting+)
      (vx-error "Not a symbolic expression (lists nested more than ~d deep). " +max-read-nesting+))
    (funcall +standard-list-reader+ stream character)))

(defun nesting-bounded-readtable (&optional (readtable (copy-readtable nil)))
  "READTABLE with the list reader bounded in depth (the plain Lisp listener reads with one)."
  (set-macro-character #\( #'%nesting-bounded-list-reader nil readtable)
  readtable)

(defun invalid-char-reader (stream character)
  (declare (ignore stream))
  (vx-error "Not a symbolic expression (illegal character: ~a ). " character))

(defun invalid-dispatch-char-reader (stream sub-character argument)
  (declare (ignore stream))
  (if argument
      (vx-error "Not a symbolic expression (illegal character combination: #~a~a). "
                argument sub-character)
      (vx-error "Not a symbolic expression (illegal character combination: #~a). "
                sub-character)))

(defparameter +max-read-vector-length+ 100000
  "The longest vector or bit vector a length prefix (#N( and #N*) may ask for: the reader would
otherwise allocate whatever a few characters of text ask for.")

(defparameter +standard-sharp-readers+
  (let ((readtable (copy-readtable nil)))
    (loop for char across "(*ABCORX"
          collect (cons char (get-dispatch-macro-character #\# char readtable))))
  "The standard readers of the \"#\" syntax the taught language keeps.")

(defun %bounded-sharp-reader (stream sub-character argument)
  ;; The standard syntax of #( #* #A #C #B #O #R #X, with its size bounded and its errors told as
  ;; the taught language's own; an unfinished expression stays an end of file.
  (let ((char (char-upcase sub-character)))
    (when (and argument (find char "(*") (> argument +max-read-vector-length+))
      (vx-error "Not a symbolic expression (#~d~a asks for more than ~:d elements). "
                argument sub-character +max-read-vector-length+))
    (when (and argument (char= char #\A) (>= argument array-rank-limit))
      (vx-error "Not a symbolic expression (#~dA: an array has fewer than ~d dimensions). "
                argument array-rank-limit))
    (handler-bind ((error (lambda (condition)
                            (unless (or (typep condition 'vx-serious-condition)
                                        (typep condition 'end-of-file))
                              (if (char= char #\A)
                                  (vx-error "Not a symbolic expression (the contents of #~@[~d~]A are not nested lists of matching lengths). "
                                            argument)
                                  (vx-error "Not a symbolic expression (wrong use of #~@[~d~]~a). "
                                            argument sub-character))))))
      (funcall (cdr (assoc char +standard-sharp-readers+)) stream sub-character argument))))

(defun %string-reader (stream quote)
  ;; Strings keep the standard syntax: a backslash escapes the next character, although the
  ;; backslash is refused as a token escape outside strings.
  (let ((out (make-string-output-stream)))
    (loop for char = (read-char stream t nil t)
          until (char= char quote)
          do (write-char (if (char= char #\\) (read-char stream t nil t) char) out))
    (get-output-stream-string out)))

(defparameter +refused-characters+ '(#\' #\, #\` #\: #\\ #\|))
(defparameter +refused-dispatch-characters+ '(#\# #\= #\' #\+ #\- #\. #\: #\P #\S #\\))
(defparameter +standard-dispatch-characters+
  (coerce (list* #\( #\* #\| #\) #\< #\Space #\Tab #\Newline #\Return #\Page (code-char 8)
                 (coerce "ABCORXabcorx" 'list))
          'string)
  "Sub-characters of \"#\" whose standard meaning the minimal syntax keeps.")

(defun %make-minimal-readtable ()
  (let ((readtable (nesting-bounded-readtable)))
    (dolist (char +refused-characters+)
      (set-macro-character char #'invalid-char-reader nil readtable))
    (set-macro-character #\" #'%string-reader nil readtable)
    (loop for (char) in +standard-sharp-readers+
          do (set-dispatch-macro-character #\# char #'%bounded-sharp-reader readtable)
             (set-dispatch-macro-character #\# (char-downcase char) #'%bounded-sharp-reader readtable))
    (dolist (char +refused-dispatch-characters+)
      (set-dispatch-macro-character #\# char #'invalid-dispatch-char-reader readtable)
      (when (alpha-char-p char)
        (set-dispatch-macro-character #\# (char-downcase char) #'invalid-dispatch-char-reader
                                      readtable)))
    ;; The system's own extensions of "#" (random states, compiled code) are not part of the
    ;; standard syntax and build objects no text of the taught language should make.
    (loop for code below 128
          for char = (code-char code)
          when (and (ignore-errors (get-dispatch-macro-character #\# char readtable))
                    (not (find char +standard-dispatch-characters+))
                    (not (member char +refused-dispatch-characters+ :test #'char-equal)))
            do (set-dispatch-macro-character #\# char #'invalid-dispatch-char-reader readtable))
    readtable))

(defvar *minimal-readtable* (%make-minimal-readtable)
  "The restricted syntax of the taught language; every language reads with a copy of it.")

;;; Reading one expression

(defun %whole-text-error-args (text)
  (list :format-control "Not a symbolic expression: ~a. " :format-arguments (list text)))

(defun %junk-after-p (text index end)
  "Whether something other than whitespace and comments follows INDEX (up to END)."
  (let ((marker (make-symbol "END")))
    (with-temp-package
      (handler-case
          (not (eq marker (read-from-string text nil marker :start index :end end)))
        ;; An unfinished expression after the first one is junk as well.
        (end-of-file () t)))))

(defun vx-read-from-string (text &key (start 0) end
                                   (eof-error-p t) (eof-error-type 'simple-error)
                                   (eof-error-args (%whole-text-error-args text)) eof-value
                                   (junk-error-p t) (junk-error-type 'simple-error)
                                   (junk-error-args (%whole-text-error-args text)))
  "Reads exactly one expression of TEXT. Returns the object and the index after it."
  (multiple-value-bind (object index)
      (handler-case (read-from-string text t nil :start start :end end :preserve-whitespace t)
        (end-of-file ()
          (if eof-error-p
              (apply #'error eof-error-type eof-error-args)
              (return-from vx-read-from-string eof-value))))
    (when (and (or (null end) (< index end))
               (%junk-after-p text index end)
               junk-error-p)
      (apply #'error junk-error-type junk-error-args))
    (values object index)))

(defun try-read-from-string (text &key (start 0) error-value error-pos eof-value
                                    in-the-middle-value in-the-middle-pos)
  "Reads one expression from START and never signals. Returns the object and the index after it;
EOF-VALUE and the end index when only whitespace and comments are left; IN-THE-MIDDLE-VALUE,
IN-THE-MIDDLE-POS and the condition when the text ends inside an expression; ERROR-VALUE,
ERROR-POS and the condition for any other condition."
  (let ((marker (load-time-value (make-symbol "EOF"))))
    (handler-case
        (multiple-value-bind (object index)
            (read-from-string text nil marker :start start :preserve-whitespace t)
          (if (eq object marker)
              (values eof-value (length text))
              (values object index)))
      (end-of-file (condition) (values in-the-middle-value in-the-middle-pos condition))
      (condition (condition) (values error-value error-pos condition)))))

;;; Symbols in editor text

(defparameter +whitespace-characters+
  (list #\Space #\Tab #\Newline #\Return #\Page #\Linefeed (code-char 11) (code-char 160)))

(defun token-terminating-char-p (character &optional (readtable *readtable*))
  "True for whitespace and for terminating macro characters of READTABLE."
  (or (and (member character +whitespace-characters+) t)
      (multiple-value-bind (function non-terminating-p) (get-macro-character character readtable)
        (and function (not non-terminating-p)))))

(defun single-symbol-string-p (text left right &optional (readtable *readtable*))
  "True when TEXT, between the characters LEFT and RIGHT (or NIL), is exactly one symbol."
  (and (or (null left) (token-terminating-char-p left readtable))
       (or (null right) (token-terminating-char-p right readtable))
       (let ((*readtable* readtable))
         (with-temp-package
           (let ((object (try-read-from-string text)))
             (and object (symbolp object)
                  (string-equal (symbol-name object) text)))))))

(defun text-symbol (text &optional (package *package*))
  "The symbol accessible in PACKAGE under TEXT's upper-case name, or a fresh uninterned one."
  (let ((name (string-upcase text)))
    (multiple-value-bind (symbol status) (find-symbol name package)
      (if status symbol (make-symbol name)))))
