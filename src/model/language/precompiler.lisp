;;; The precompiler: turns an expression of the taught language into a flat sequence of named
;;; intermediate results, each compound subexpression evaluated once and in order, and removes
;;; bindings that nobody needs and whose computation has no effect. Courses call PRECOMPILE from
;;; their libraries and add optimizations per operator and the lists of expandable and removable
;;; operators; those extensions are reset at each course load.
;;;
;;; The work list IN alternates a step and a pair (name . expression); OUT holds the finished
;;; pairs, newest first. Every step ends by running the rest of the work list.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(precompile pc-steps pc-expand pc-normalize pc-optimize pc-move pc-let* pc-progn
            pc-gensym pc-gensym-p pc-sym-from expand-expr normalize-expr optimize-expr
            optimize-compound-expr normalize-special-compound-expr out-lookup pc-sweep
            pc-sweepable-op-p pc-out-first-expr pc-expr-free-vars pc-exprs-free-vars
            pc-expr-substitute pc-exprs-substitute lambda-list-and-body-free-vars
            lambda-list-body-substitute normalize-lambda-list normalize-args rename-let*-vars
            *vx-expandable-operators* *pc-sweepable-operators* use-precompiler-p
            set-use-precompiler-p reset-precompiler-extensions)
          "MODEL"))

;;; The forms of precompiled code

(defmacro pc-let* (bindings &body body)
  "Sequential binding in precompiled code."
  `(let* ,bindings ,@body))

(defmacro pc-progn (&body body)
  "A sequence in precompiled code."
  `(progn ,@body))

;;; Made names

(defvar *pc-gensym-counter* 0)

(defvar *pc-sym-from-not-found* (make-symbol "NOT-FOUND")
  "Tells a missing PC-GENSYM-FROM property from one whose value is nil.")

(defun pc-gensym (&optional (origin 'gensym))
  "A fresh uninterned name CN-<origin>-<n>, remembering that it was made and from what."
  (let ((name (make-symbol (format nil "CN-~a-~d" (symbol-name origin) (incf *pc-gensym-counter*)))))
    (setf (get name 'pc-gensym-p) t
          (get name 'pc-gensym-from) origin)
    name))

(defun pc-gensym-p (object)
  (and (symbolp object) (get object 'pc-gensym-p) t))

(defun pc-sym-from (symbol)
  "The first symbol that is not a made name, following made names back to their origins."
  (loop
    (let ((from (get symbol 'pc-gensym-from *pc-sym-from-not-found*)))
      (if (eq from *pc-sym-from-not-found*)
          (return symbol)
          (setf symbol from)))))

;;; The switch

(defun use-precompiler-p ()
  "The user preference \"Optimize\" of the precompiler (default true)."
  (and (user-preference-with-default '("MODEL" "Precompiler") "Optimize" :default t) t))

(defun set-use-precompiler-p (flag)
  (setf (user-preference-with-default '("MODEL" "Precompiler") "Optimize") (and flag t))
  (and flag t))

;;; Extension points

(defvar *vx-expandable-operators* '()
  "Operators whose macro forms are expanded before normalization.")

(defvar *pc-sweepable-operators* '()
  "Operators whose calls have no effect and may be removed when their value is unused.")

(defun pc-sweepable-op-p (operator)
  (and (member operator *pc-sweepable-operators*) t))

(defgeneric optimize-compound-expr (operator arguments out continuation)
  (:documentation "Optimizes the call (OPERATOR . ARGUMENTS); course libraries specialize it on
operators. The default passes the call on unchanged.")
  (:method (operator arguments out continuation)
    (declare (ignore out))
    (funcall continuation 'pc-move (cons operator arguments))))

(defgeneric normalize-special-compound-expr (operator arguments out continuation)
  (:documentation "Normalizes a form of a special operator of the taught language.")
  (:method (operator arguments out continuation)
    (declare (ignore out))
    (funcall continuation 'pc-optimize (cons operator arguments))))

(defun %default-method-p (method)
  (every (lambda (s) (eq s (find-class t))) (clos:method-specializers method)))

(defun %system-normalizer-p (method)
  (let ((specializer (first (clos:method-specializers method))))
    (and (typep specializer 'clos:eql-specializer)
         (member (clos:eql-specializer-object specializer) '(language::if pc-progn pc-let*)))))

(defun reset-precompiler-extensions ()
  "Empties the lists of expandable and removable operators and removes the optimizations and
normalizations that course libraries added. Called at each course load."
  (setf *vx-expandable-operators* '()
        *pc-sweepable-operators* '())
  (dolist (function (list #'optimize-compound-expr #'normalize-special-compound-expr))
    (dolist (method (copy-list (clos:generic-function-methods function)))
      (unless (or (%default-method-p method) (%system-normalizer-p method))
        (remove-method function method))))
  t)

;;; Free variables and substitution, for optimizers

(defun %quoted-p (expression)
  (and (consp expression) (eq (first expression) 'quote)))

(defun %pc-let*-p (expression)
  (and (consp expression) (eq (first expression) 'pc-let*)))

(defun %binding-parts (binding)
  (if (consp binding) (values (first binding) (second binding)) (values binding nil)))

(defun %variable-symbol-p (object)
  (and (symbolp object) object (not (keywordp object)) (not (constantp object))))

(defun pc-expr-free-vars (expression)
  "The symbols EXPRESSION refers to."
  (cond ((%variable-symbol-p expression) (list expression))
        ((atom expression) '())
        ((%quoted-p expression) '())
        ((%pc-let*-p expression)
         (let ((free '()) (bound '()))
           (dolist (binding (second expression))
             (multiple-value-bind (variable init) (%binding-parts binding)
               (setf free (union free (set-difference (pc-expr-free-vars init) bound)))
               (push variable bound)))
           (union free (set-difference (pc-exprs-free-vars (cddr expression)) bound))))
        (t (pc-exprs-free-vars (rest expression)))))

(defun pc-exprs-free-vars (expressions)
  (let ((free '()))
    (dolist (expression expressions)
      (dolist (variable (pc-expr-free-vars expression))
        (pushnew variable free)))
    (nreverse free)))

(defun pc-expr-substitute (new old expression)
  "EXPRESSION with the symbol OLD replaced by NEW, outside quoted forms and where no PC-LET*
binding shadows it."
  (cond ((eq expression old) new)
        ((atom expression) expression)
        ((%quoted-p expression) expression)
        ((%pc-let*-p expression)
         (let ((shadowed nil) (bindings '()))
           (dolist (binding (second expression))
             (multiple-value-bind (variable init) (%binding-parts binding)
               (push (list variable (if shadowed init (pc-expr-substitute new old init))) bindings)
               (when (eq variable old) (setf shadowed t))))
           `(pc-let* ,(nreverse bindings)
              ,@(if shadowed (cddr expression) (pc-exprs-substitute new old (cddr expression))))))
        (t (cons (first expression) (pc-exprs-substitute new old (rest expression))))))

(defun pc-exprs-substitute (new old expressions &optional exceptions)
  "EXPRESSIONS with OLD replaced by NEW; nothing is replaced when OLD is one of EXCEPTIONS (names
bound around the expressions)."
  (if (member old exceptions)
      expressions
      (mapcar (lambda (expression) (pc-expr-substitute new old expression)) expressions)))

(defun %lambda-list-parts (lambda-list)
  "The parameter names and the default forms of LAMBDA-LIST."
  (let ((names '()) (defaults '()))
    (dolist (item lambda-list)
      (cond ((member item lambda-list-keywords))
            ((consp item)
             (push (%parameter-name item) names)
             (when (rest item) (push (second item) defaults))
             (when (cddr item) (push (third item) names)))
            (t (push item names))))
    (values (nreverse names) (nreverse defaults))))

(defun lambda-list-and-body-free-vars (lambda-list body)
  (multiple-value-bind (names defaults) (%lambda-list-parts lambda-list)
    (union (set-difference (pc-exprs-free-vars defaults) names)
           (set-difference (pc-exprs-free-vars body) names))))

(defun lambda-list-body-substitute (new old lambda-list body)
  "Two values: LAMBDA-LIST and BODY with OLD replaced by NEW where the parameters do not shadow it."
  (multiple-value-bind (names) (%lambda-list-parts lambda-list)
    (if (member old names)
        (values lambda-list body)
        (values (mapcar (lambda (item)
                          (if (and (consp item) (rest item))
                              (list* (first item) (pc-expr-substitute new old (second item))
                                     (cddr item))
                              item))
                        lambda-list)
                (pc-exprs-substitute new old body)))))

(defun normalize-lambda-list (lambda-list &optional out)
  "LAMBDA-LIST with its parameter defaults precompiled."
  (mapcar (lambda (item)
            (if (and (consp item) (rest item))
                (list* (first item) (precompile (second item) out) (cddr item))
                item))
          lambda-list))

;;; The steps

(defun pc-steps (in out &rest pairs)
  "Runs the work list IN and returns the final OUT. PAIRS go in front of IN one after the other,
each with the step PC-EXPAND, so the last one is processed first."
  (dolist (pair pairs)
    (setf in (list* 'pc-expand pair in)))
  (if (null in)
      out
      (destructuring-bind (step pair &rest rest) in
        (funcall step (car pair) (cdr pair) rest out))))

(defun %continuation (name in out)
  ;; (next-step new-expression extra-pair...): the pair goes first with its step, the extra
  ;; pairs in front of it.
  (lambda (next-step expression &rest pairs)
    (apply #'pc-steps (list* next-step (cons name expression) in) out pairs)))

(defun pc-expand (name expression in out)
  (pc-steps (list* 'pc-normalize (cons name (expand-expr expression)) in) out))

(defun pc-normalize (name expression in out)
  (normalize-expr expression out (%continuation name in out)))

(defun pc-optimize (name expression in out)
  (optimize-expr expression out (%continuation name in out)))

(defun pc-move (name expression in out)
  (pc-steps in (cons (cons name expression) out)))

;;; Expansion, normalization, optimization

(defun expand-expr (expression)
  "EXPRESSION with its taught-language macros and expandable operators expanded, until nothing
changes."
  (loop
    (when (atom expression) (return expression))
    (let ((operator (first expression)))
      (unless (symbolp operator)
        (vx-error "~s is not a symbol in expression ~s. " operator expression))
      (let ((expander (get operator 'vx-macro-function)))
        (cond (expander
               (setf expression (apply expander (rest expression))))
              ((member operator *vx-expandable-operators*)
               (multiple-value-bind (expansion expanded-p) (macroexpand-1 expression)
                 (if expanded-p
                     (setf expression expansion)
                     (return expression))))
              (t (return expression)))))))

(defun normalize-args (arguments)
  "Two values: ARGUMENTS with every compound argument replaced by a made name, and the pairs
(name . argument) in the order of the arguments."
  (let ((pairs '()))
    (values (mapcar (lambda (argument)
                      (if (consp argument)
                          (let ((name (pc-gensym)))
                            (push (cons name argument) pairs)
                            name)
                          argument))
                    arguments)
            (nreverse pairs))))

(defun normalize-expr (expression out continuation)
  (cond ((or (atom expression) (%quoted-p expression))
         (funcall continuation 'pc-optimize expression))
        ((eq (vx-operator-kind (first expression)) 'vx-special-operator)
         (normalize-special-compound-expr (first expression) (rest expression) out continuation))
        (t
         (multiple-value-bind (arguments pairs) (normalize-args (rest expression))
           ;; The last argument's pair goes first, so the first argument ends up foremost.
           (apply continuation 'pc-optimize (cons (first expression) arguments) (reverse pairs))))))

(defun optimize-expr (expression out continuation)
  (if (atom expression)
      (funcall continuation 'pc-move expression)
      (optimize-compound-expr (first expression) (rest expression) out continuation)))

(defmethod normalize-special-compound-expr ((operator (eql 'language::if)) arguments out continuation)
  (unless (= (length arguments) 3)
    (vx-error "Incorrect number of arguments to IF: ~s. " arguments))
  (destructuring-bind (test then else) arguments
    ;; Each branch keeps its own bindings: they run only when the branch is taken. A compound
    ;; test is bound before the conditional; an atom needs no name of its own.
    (let* ((name (if (atom test) test (pc-gensym)))
           (form (list 'language::if name (precompile then out) (precompile else out))))
      (if (atom test)
          (funcall continuation 'pc-optimize form)
          (funcall continuation 'pc-optimize form (cons name test))))))

(defmethod normalize-special-compound-expr ((operator (eql 'pc-progn)) arguments out continuation)
  (declare (ignore out))
  (if (null arguments)
      (funcall continuation 'pc-optimize nil)
      (let ((pairs (mapcar (lambda (form) (cons (pc-gensym) form)) arguments)))
        (apply continuation 'pc-optimize (car (first (last pairs))) (reverse pairs)))))

(defun rename-let*-vars (bindings body)
  "Two values: the bindings with their variables renamed to made names, as pairs (name . init),
and the renamed body. Scoping is sequential: a name is replaced in the later init forms up to and
including the next binding of the same variable, and in the body unless that variable is bound
again."
  (let* ((variables (mapcar #'%binding-parts bindings))
         (inits (mapcar (lambda (b) (nth-value 1 (%binding-parts b))) bindings))
         (names '()))
    (loop for variable in variables
          for i from 0
          do (let* ((name (pc-gensym variable))
                    (next (position variable variables :start (1+ i))))
               (push name names)
               (loop for j from (1+ i) to (or next (1- (length inits)))
                     do (setf (nth j inits) (pc-expr-substitute name variable (nth j inits))))
               (unless next
                 (setf body (pc-exprs-substitute name variable body)))))
    (values (mapcar #'cons (nreverse names) inits) body)))

(defmethod normalize-special-compound-expr ((operator (eql 'pc-let*)) arguments out continuation)
  (declare (ignore out))
  (destructuring-bind (bindings &rest body) arguments
    (multiple-value-bind (pairs renamed-body) (rename-let*-vars bindings body)
      (apply continuation 'pc-normalize (cons 'pc-progn renamed-body) (reverse pairs)))))

;;; Results

(defun out-lookup (symbol out)
  "What the made name SYMBOL is bound to in OUT, following made names bound to made names."
  (loop
    (unless (pc-gensym-p symbol) (return symbol))
    (let ((pair (assoc symbol out)))
      (unless pair
        (error "pc-gensym ~s has no value in the stack. " symbol))
      (setf symbol (cdr pair))
      (unless (pc-gensym-p symbol) (return symbol)))))

(defun %removable-p (expression)
  ;; A quoted form computes nothing either.
  (or (atom expression)
      (%quoted-p expression)
      (pc-sweepable-op-p (first expression))))

(defun pc-sweep (pairs)
  "PAIRS (newest first) without those whose value nobody needs and whose computation has no effect."
  (when pairs
    (let ((needed (list (car (first pairs))))
          (kept '()))
      (dolist (pair pairs)
        (when (or (member (car pair) needed) (not (%removable-p (cdr pair))))
          (push pair kept)
          (pushnew (car pair) needed)
          (dolist (variable (pc-expr-free-vars (cdr pair)))
            (pushnew variable needed))))
      (nreverse kept))))

(defun pc-out-first-expr (pairs)
  "Two values: the newest pair's expression with names bound by the next pairs put back, and the
remaining pairs."
  (let ((expression (cdr (first pairs)))
        (rest (rest pairs)))
    (loop while (and rest (symbolp expression) (eq expression (car (first rest))))
          do (setf expression (cdr (first rest))
                   rest (rest rest)))
    (values expression rest)))

(defun precompile (expression &optional out)
  "The precompiled EXPRESSION: a single expression or (PC-LET* ((name expr) ...) final). OUT holds
the bindings already made around it; only new bindings appear in the result."
  (unless (use-precompiler-p)
    (error "Precompiler turned off. "))
  (let* ((result (pc-steps '() out (cons (pc-gensym) expression)))
         (new (ldiff result out)))
    (multiple-value-bind (final remaining) (pc-out-first-expr (pc-sweep new))
      (if remaining
          `(pc-let* ,(mapcar (lambda (pair) (list (car pair) (cdr pair))) (reverse remaining))
             ,final)
          final))))
