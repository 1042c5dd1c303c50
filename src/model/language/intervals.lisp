;;; Where the expressions of a text are: top-level intervals, the expression at a position, the
;;; expressions of one line and the operator being typed. Positions are character indices.
;;;
;;; Every interval is what the restricted reader finds when it reads from a start position. With
;;; the minimal syntax the host's scanner (interval_scanner.cpp) answers "where does a read from
;;; here stop" in one memoised pass; entries it is unsure about are read by the reader. With any
;;; other syntax every start is read by the reader.
(in-package "MODEL")

;;; Entries

(defstruct (%entry (:constructor %make-entry (left kind &key right datum condition
                                                   expression expression-p)))
  left
  kind                          ; :VALID, :EOF-ERROR, :IN-THE-MIDDLE-ERROR or :OTHER-ERROR
  right
  datum                         ; where the expression itself starts, when known
  condition
  expression
  expression-p)

(defvar *scan-text* nil "The text being scanned, while a scan runs.")

(defun %entry-valid-p (entry) (eq (%entry-kind entry) :valid))

(defun %entry-object (entry)
  "The expression of a valid entry, read (in the scan's temporary package) when first needed."
  (unless (%entry-expression-p entry)
    (setf (%entry-expression entry) (try-read-from-string *scan-text* :start (%entry-left entry))
          (%entry-expression-p entry) t))
  (%entry-expression entry))

(defun %entries-equal-p (a b)
  "Whether two valid entries hold equal expressions (strings compared without regard to case)."
  (let ((da (%entry-datum a)) (db (%entry-datum b)))
    (cond ((and da db (= da db) (eql (%entry-right a) (%entry-right b))) t)
          ((and da db (string-equal *scan-text* *scan-text*
                                    :start1 da :end1 (%entry-right a)
                                    :start2 db :end2 (%entry-right b)))
           t)
          (t (equalp (%entry-object a) (%entry-object b))))))

(defun %entry-list (entry)
  "The published form of an entry: (left right expression) or (left kind condition)."
  (if (%entry-valid-p entry)
      (list (%entry-left entry) (%entry-right entry) (%entry-object entry))
      (list (%entry-left entry) (%entry-kind entry) (%entry-condition entry))))

;;; Reading at one start with the reader itself

(defun %read-entry (text start)
  (let ((error-marker (load-time-value (make-symbol "ERROR")))
        (eof-marker (load-time-value (make-symbol "EOF")))
        (middle-marker (load-time-value (make-symbol "MIDDLE"))))
    (multiple-value-bind (object end condition)
        (try-read-from-string text :start start :error-value error-marker :eof-value eof-marker
                                   :in-the-middle-value middle-marker)
      (cond ((eq object error-marker) (%make-entry start :other-error :condition condition))
            ((eq object eof-marker) (%make-entry start :eof-error))
            ((eq object middle-marker) (%make-entry start :in-the-middle-error))
            (t (%make-entry start :valid :right end :expression object :expression-p t))))))

;;; Which scan: the host's scanner for the minimal syntax, the reader for any other

(defun %minimal-syntax-p (readtable)
  "Whether READTABLE reads like *MINIMAL-READTABLE* in every respect the scanner relies on."
  (and (eq (readtable-case readtable) :upcase)
       (eql *read-base* 10)
       (not *read-suppress*)
       (eq (get-macro-character #\# readtable) (get-macro-character #\# *minimal-readtable*))
       (loop for code below 128
             for char = (code-char code)
             always (and (multiple-value-bind (f1 n1) (get-macro-character char readtable)
                           (multiple-value-bind (f2 n2) (get-macro-character char *minimal-readtable*)
                             (and (eq f1 f2) (eq n1 n2))))
                         (eq (get-dispatch-macro-character #\# char readtable)
                             (get-dispatch-macro-character #\# char *minimal-readtable*))))))

(defvar *scan-syntax* nil
  "(readtable . minimal-p) while one operation scans several texts with the same syntax.")

(defun %scan-minimal-p ()
  (if (and *scan-syntax* (eq (car *scan-syntax*) *readtable*))
      (cdr *scan-syntax*)
      (%minimal-syntax-p *readtable*)))

(defmacro %with-scan-syntax (&body body)
  `(let ((*scan-syntax* (cons *readtable* (%scan-minimal-p)))) ,@body))

(defun %next-line-start (text start n)
  "Index after the next newline at or after START, or N."
  (declare (simple-string text) (fixnum start n))
  (loop for i of-type fixnum from start below n
        when (char= (schar text i) #\Newline) do (return (1+ i))
        finally (return n)))

(defun %host-entries (text step)
  "Entries from the host's scanner; entries it is not sure about, and unreadable ones (whose
condition callers need), are read by the reader."
  (let ((code (ecase step (:line 0) (:character 1) (:expression 2)))
        (n (length text))
        (entries '())
        (start 0))
    (loop while (< start n)
          do (let ((flat (funcall '%host-scan-intervals text code start))
                   (next n))
               (loop for (left kind right datum uncertain) on flat by (lambda (l) (nthcdr 5 l))
                     do (let ((entry (cond ((eql uncertain 1) (%read-entry text left))
                                           ((eql kind 0) (%make-entry left :valid :right right
                                                                           :datum datum))
                                           ((eql kind 1) (%make-entry left :eof-error))
                                           ((eql kind 2) (%make-entry left :in-the-middle-error))
                                           ;; The reader's own condition is what callers report.
                                           (t (%read-entry text left)))))
                          (push entry entries)
                          ;; Reading by expression resumes where the reader says.
                          (when (and (eq step :expression) (eql uncertain 1))
                            (setf next (if (%entry-valid-p entry) (%entry-right entry) n))
                            (return))))
               (setf start next)))
    (nreverse entries)))

(defun %reader-entries (text step)
  (let ((n (length text)) (entries '()) (start 0))
    (loop while (< start n)
          do (let ((entry (%read-entry text start)))
               (push entry entries)
               (setf start
                     (ecase step
                       (:line (%next-line-start text start n))
                       (:character (1+ start))
                       (:expression (if (%entry-valid-p entry) (%entry-right entry) n))))))
    (nreverse entries)))

(defun %ws-p (char)
  (member char '(#\Space #\Tab #\Newline #\Return #\Page)))

;;; Scanning a text

(defun %scan-entries (text step)
  "Entries of TEXT for every start position of STEP, sorted by left. Runs inside the caller's
temporary package, with *SCAN-TEXT* bound to TEXT."
  (if (and (fboundp '%host-scan-intervals) (%scan-minimal-p))
      (%host-entries text step)
      (%reader-entries text step)))

(defmacro %with-scan ((text) &body body)
  `(let ((*scan-text* (coerce ,text 'simple-string)))
     (with-temp-package ,@body)))

(defun str-expr-intervals (text &key (step-by :line))
  "Interval entries of TEXT: (left right expression) or (left error-kind condition-or-nil)."
  (%with-scan (text)
    (mapcar #'%entry-list (%scan-entries *scan-text* step-by))))

(defun %entry-text-key (entry)
  (string-upcase (subseq *scan-text* (%entry-datum entry) (%entry-right entry))))

(defun %later-equal-entry-test (entries)
  "A function of (ENCLOSING AFTER): whether a valid entry equal to ENCLOSING starts at AFTER or
later. When every valid entry knows where its expression starts, equal entries are equal texts
and one table answers at once; otherwise the entries are compared one by one."
  (let ((latest (make-hash-table :test 'equal)))
    (if (loop for e in entries
              always (or (not (%entry-valid-p e))
                         (and (%entry-datum e)
                              (let ((key (%entry-text-key e)))
                                (setf (gethash key latest) (max (gethash key latest -1) (%entry-left e)))
                                t))))
        (lambda (enclosing after)
          (>= (gethash (%entry-text-key enclosing) latest -1) after))
        (lambda (enclosing after)
          (some (lambda (other)
                  (and (%entry-valid-p other)
                       (>= (%entry-left other) after)
                       (%entries-equal-p other enclosing)))
                entries)))))

(defun %remove-comment-intervals (entries)
  "Drops the artefacts that reads starting inside comments leave (see STR-TOP-LEVEL-EXPR-INTERVALS)."
  ;; Only a kept valid entry that still reaches the current start can enclose it or a later one
  ;; (entries come sorted by left), so the others leave OPEN for good; whether an equal entry
  ;; comes later is one table look-up. A file of many definitions is scanned in linear time.
  (let ((kept '()) (open '()) (eof-kept nil)
        (equal-later-p (%later-equal-entry-test entries)))
    (dolist (entry entries)
      (let ((left (%entry-left entry)))
        (setf open (delete-if (lambda (e) (< (%entry-right e) left)) open)))
      (cond (eof-kept)
            ((and (%entry-valid-p entry)
                  (some (lambda (enclosing)
                          (and (<= (%entry-left enclosing) (%entry-left entry))
                               (>= (%entry-right enclosing) (%entry-right entry))
                               (funcall equal-later-p enclosing (%entry-right entry))))
                        open)))
            (t (push entry kept)
               (when (%entry-valid-p entry) (push entry open))
               (when (eq (%entry-kind entry) :eof-error) (setf eof-kept t)))))
    (nreverse kept)))

(defun %top-level-intervals (valid-entries)
  (let ((kept '()))
    (loop with rest = valid-entries
          while rest
          do (let* ((entry (pop rest))
                    (right (%entry-right entry)))
               (unless (some (lambda (other)
                               (and (< (%entry-left other) right)
                                    (= (%entry-right other) right)
                                    (%entries-equal-p other entry)))
                             (loop for other in rest
                                   while (< (%entry-left other) right) collect other))
                 (push entry kept)
                 (loop while (and rest (< (%entry-left (first rest)) right))
                       do (pop rest)))))
    (nreverse kept)))

(defun %top-level-entries (text ignore-comments errors-to-ignore step-by)
  "Within a scan: the kept valid entries and the remaining invalid ones, both sorted by left."
  (let ((entries (%scan-entries text step-by)))
    (when ignore-comments
      (setf entries (%remove-comment-intervals entries)))
    (setf entries (remove-if (lambda (e) (member (%entry-kind e) errors-to-ignore)) entries))
    (values (%top-level-intervals (remove-if-not #'%entry-valid-p entries))
            (remove-if #'%entry-valid-p entries))))

(defun str-top-level-expr-intervals (text &key ignore-comments errors-to-ignore (step-by :line))
  "Top-level (left . right) pairs of TEXT sorted by left, and the invalid entries not ignored."
  (%with-scan (text)
    (multiple-value-bind (valid invalid)
        (%top-level-entries *scan-text* ignore-comments errors-to-ignore step-by)
      (values (mapcar (lambda (e) (cons (%entry-left e) (%entry-right e))) valid)
              (mapcar #'%entry-list invalid)))))

(defun %expr-interval-at-pos (text position)
  "The top-level pair at or left of POSITION, or signals as EXPR-AT-POS does. Reads nothing in
the current package."
  (multiple-value-bind (pairs invalid) (str-top-level-expr-intervals text)
    (let ((pair (find-if (lambda (p) (<= (car p) position (cdr p))) pairs)))
      (or pair
          (let ((nearest nil))
            (dolist (entry invalid)
              (when (and (<= (first entry) position)
                         (or (null nearest) (> (first entry) (first nearest))))
                (setf nearest entry)))
            (case (and nearest (second nearest))
              (:other-error (error (third nearest)))
              (:in-the-middle-error (error 'incomplete-expression))
              (t (error 'no-expression))))))))

(defun expr-at-pos (text position)
  "The expression at or left of POSITION and its (left . right) pair."
  (let ((pair (%expr-interval-at-pos text position)))
    (values (read-from-string text t nil :start (car pair) :end (cdr pair)) pair)))

(defun expression-minimal-interval (pair text)
  "PAIR narrowed to start at the line on which its expression starts."
  (let* ((left (car pair))
         (inner (%expr-interval-at-pos (subseq text left (cdr pair)) (- (cdr pair) left))))
    (cons (+ left (car inner)) (+ left (cdr inner)))))

(defun top-level-expression-intervals (text)
  "What evaluating a whole text reads: narrowed top-level pairs and the unreadable entry, if any,
sorted by left."
  (%with-scan-syntax
   (multiple-value-bind (pairs invalid)
      (str-top-level-expr-intervals text :ignore-comments t :errors-to-ignore '(:eof-error)
                                         :step-by :expression)
    (sort (append (mapcar (lambda (pair) (expression-minimal-interval pair text)) pairs)
                  invalid)
          #'< :key (lambda (item) (if (consp (cdr item)) (first item) (car item)))))))

;;; One line

(defun line-expr-intervals (line)
  "(start . right) of every expression and sub-expression that starts in LINE, sorted by start."
  (let ((records (make-hash-table :test 'eql))
        (n (length line)))
    (with-temp-package
      (loop with right = n
            for start downfrom (max 0 (1- n)) to 0
            do (unless (or (zerop n) (%ws-p (char line start))
                           (member (char line start) +whitespace-characters+))
                 (let ((end (nth-value 1 (try-read-from-string line :start start
                                                                    :in-the-middle-pos right))))
                   (when end (setf (gethash end records) start))))
               (incf right)))
    (let ((pairs '()))
      (maphash (lambda (right start) (push (cons start right) pairs)) records)
      (sort pairs #'< :key #'car))))

(defun innermost-compound-expr-operator-pos (text position)
  "Position of the operator of the innermost unfinished list left of POSITION, or NIL."
  (let* ((line-start (let ((newline (position #\Newline text :end position :from-end t)))
                       (if newline (1+ newline) 0)))
         (part (subseq text line-start position))
         (end (length part))
         (found nil))
    (loop for (first second) on (line-expr-intervals part)
          while second
          do (when (and (>= (cdr first) (cdr second)) (> (cdr first) end))
               (setf found (car second))))
    (and found (+ line-start found))))

(defun nearest-operator (text &optional (position (length text)))
  "The operator symbol of the innermost unfinished list left of POSITION and true, or NIL NIL."
  (let ((package *package*))
    (handler-case
        (let ((pos (innermost-compound-expr-operator-pos text position)))
          (if (null pos)
              (values nil nil)
              (let* ((name (with-temp-package
                             (let ((object (try-read-from-string text :start pos)))
                               (and object (symbolp object) (symbol-name object)))))
                     (symbol (and name (find-symbol name package))))
                (if (and symbol (fboundp symbol))
                    (values symbol t)
                    (values nil nil)))))
      (serious-condition () (values nil nil)))))
