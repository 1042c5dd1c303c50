;;; File names with letters beyond ASCII ("Jiří", "Škola", "03_řešení_examples.lisp").
;;;
;;; ECL 21.2's file functions refuse a pathname holding a character beyond Latin-1 and take a
;;; Latin-1 one as a single byte (not the UTF-8 the file system holds); they do accept a base string
;;; of the name's UTF-8 bytes, one character per byte, and answer names in that byte form.
;;;
;;; Where the limit is met: inside Lisp every pathname and namestring holds real characters, so
;;; names compare, display and print as they read. The functions below are the one place where Lisp
;;; hands a name to a file function (encoded to the byte form) and takes one back (decoded). All other
;;; file work (listings, reading and writing whole files, the error log, the mirror) is done on the
;;; C++ side, which receives names as UTF-8 through the boundary's string conversion. Lisp code of
;;; ours calls no file function of the host directly.
(in-package "EMBEDDED")

(defun %utf-8-bytes (string)
  "The UTF-8 bytes of STRING as a base string, one character per byte."
  (with-output-to-string (out nil :element-type 'base-char)
    (flet ((put (code) (write-char (code-char code) out)))
      (loop for char across string
            for code = (char-code char)
            do (cond ((< code #x80) (put code))
                     ((< code #x800) (put (logior #xC0 (ash code -6)))
                      (put (logior #x80 (logand code #x3F))))
                     ((< code #x10000) (put (logior #xE0 (ash code -12)))
                      (put (logior #x80 (logand (ash code -6) #x3F)))
                      (put (logior #x80 (logand code #x3F))))
                     (t (put (logior #xF0 (ash code -18)))
                        (put (logior #x80 (logand (ash code -12) #x3F)))
                        (put (logior #x80 (logand (ash code -6) #x3F)))
                        (put (logior #x80 (logand code #x3F)))))))))

(defun %utf-8-text (bytes)
  "The characters whose UTF-8 bytes BYTES holds one per character; BYTES itself when they are not
UTF-8 (a name on disk in another encoding stays as it came)."
  (let ((out (make-string (length bytes))) (o 0) (i 0) (n (length bytes)))
    (flet ((byte-at (k) (if (< k n) (char-code (char bytes k)) -1)))
      (loop while (< i n)
            do (let* ((b (byte-at i))
                      (extra (cond ((< b #x80) 0) ((= (ash b -5) #x6) 1) ((= (ash b -4) #xE) 2)
                                   ((= (ash b -3) #x1E) 3) (t (return-from %utf-8-text bytes))))
                      (code (if (zerop extra) b (logand b (ash #x7F (- (1+ extra)))))))
                 (loop for k from 1 to extra
                       for c = (byte-at (+ i k))
                       do (unless (and (>= c 0) (= (ash c -6) #x2)) (return-from %utf-8-text bytes))
                          (setf code (logior (ash code 6) (logand c #x3F))))
                 (when (> code #x10FFFF) (return-from %utf-8-text bytes))
                 (setf (char out o) (code-char code))
                 (incf o)
                 (incf i (1+ extra)))))
    (subseq out 0 o)))

(defun %ascii-p (string)
  (every (lambda (char) (< (char-code char) #x80)) string))

(defun os-pathname (designator)
  "DESIGNATOR (a pathname or namestring of real characters) as the pathname a file function accepts."
  (let ((name (namestring (merge-pathnames designator))))
    (pathname (if (%ascii-p name) name (%utf-8-bytes name)))))

(defun lisp-pathname (pathname)
  "A pathname answered by a file function, with real characters again; NIL stays NIL."
  (and pathname
       (let ((name (namestring pathname)))
         (if (%ascii-p name) (pathname name) (pathname (%utf-8-text name))))))

(defun os-probe-file (designator)
  "PROBE-FILE for a name of real characters."
  (lisp-pathname (probe-file (os-pathname designator))))

(defun os-truename (designator)
  "TRUENAME for a name of real characters."
  (lisp-pathname (truename (os-pathname designator))))

(defun os-file-write-date (designator)
  "FILE-WRITE-DATE for a name of real characters."
  (file-write-date (os-pathname designator)))

(defun os-directory (pattern &rest options)
  "DIRECTORY for a pattern of real characters; the names answered are in real characters."
  (mapcar #'lisp-pathname (apply #'directory (os-pathname pattern) options)))

(defun os-delete-file (designator)
  "DELETE-FILE for a name of real characters."
  (delete-file (os-pathname designator))
  t)

(defun os-rename-file (from to &rest options)
  "RENAME-FILE for names of real characters; answers the new name in real characters."
  (lisp-pathname (apply #'rename-file (os-pathname from) (os-pathname to) options)))

(defun os-load (designator &rest options)
  "LOAD for a name of real characters."
  (apply #'load (os-pathname designator) options))

(defun os-compile-file (source &rest options &key output-file &allow-other-keys)
  "COMPILE-FILE for names of real characters, reading the source as UTF-8; answers the output's
pathname in real characters, or NIL when the compile failed."
  (let ((output (apply #'compile-file (os-pathname source)
                       :external-format :utf-8
                       (append (and output-file (list :output-file (os-pathname output-file)))
                               options))))
    (lisp-pathname output)))

(defun os-compile-file-atomically (source output &rest options)
  "OS-COMPILE-FILE of SOURCE into OUTPUT, whole or not at all: the compiled code goes to a
temporary file beside OUTPUT that replaces it only when the compile succeeded, so a failed or
interrupted compile never leaves a file that a later run would take for compiled code. Answers
OUTPUT, or NIL when the compile failed."
  (let ((temporary (make-pathname :type (format nil "~a-part" (pathname-type output)) :defaults output)))
    (flet ((discard () (when (os-probe-file temporary) (ignore-errors (os-delete-file temporary)))))
      (handler-bind ((serious-condition (lambda (condition) (declare (ignore condition)) (discard))))
        (if (apply #'os-compile-file source :output-file temporary :verbose nil :print nil options)
            (progn (os-rename-file temporary output :if-exists :supersede) output)
            (progn (discard) nil))))))
