;;; The entries of taught functions: what runs when a function made by VX-FUN or DEFVXFUN is
;;; called. An entry checks the argument count (with the taught message), a shell's entry pushes
;;; the call stack, and both call the active body in a cell directly: no argument list is made
;;; for up to four positional arguments, and nothing is dispatched.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (defconstant +entry-positional-arguments+ 4
    "How many arguments an entry takes apart without making a list of them."))

(eval-when (:compile-toplevel :load-toplevel :execute)
(defun %positional-call-form (function count positionals more)
  "Calls FUNCTION with the first COUNT of POSITIONALS, and MORE after all four."
  `(let ((f ,function))
     (declare (cl:function f))
     (case ,count
       ,@(loop for n below (length positionals)
               collect `(,n (funcall f ,@(subseq positionals 0 n))))
       (t (if ,more (apply f ,@positionals ,more) (funcall f ,@positionals))))))
) ; eval-when

(defmacro %with-positional-arguments ((count more arguments) &body body)
  "A function of any arguments that binds COUNT to how many of the first four were given, MORE
to the arguments after them and, for the error path only, ARGUMENTS to the list of all of them,
around BODY. Inside BODY, (%CALL-POSITIONAL f) calls f with exactly the given arguments and
(%CALL-FIRST-TWO f) calls f with the first two."
  (let* ((absent (gensym "ABSENT"))
         (positionals (loop repeat +entry-positional-arguments+ collect (gensym "ARGUMENT"))))
    `(let ((,absent (load-time-value (make-symbol "ABSENT"))))
       (lambda (&optional ,@(mapcar (lambda (p) `(,p ,absent)) positionals) &rest ,more)
         (let ((,count (cond ,@(loop for p in positionals for n from 0
                                     collect `((eq ,p ,absent) ,n))
                             (t ,(length positionals)))))
           (declare (fixnum ,count))
           (symbol-macrolet ((,arguments (append (subseq (list ,@positionals) 0 ,count) ,more)))
             (macrolet ((%call-positional (function)
                          (%positional-call-form function ',count ',positionals ',more))
                        (%call-first-two (function)
                          `(funcall ,function ,@',(subseq positionals 0 2))))
               ,@body)))))))

(defmacro %check-positional-count (function count more arguments required limit)
  "Signals the taught message unless between REQUIRED and LIMIT (nil: any) arguments came."
  `(when (or (< ,count ,required)
             (and ,limit (or (> ,count (the fixnum ,limit))
                             (and ,more (> (+ ,count (length ,more)) (the fixnum ,limit))))))
     (%vx-wrong-argument-count ,function ,arguments)))

(defun %positional-entry (function cell required limit)
  "The entry of a function without keywords: at least REQUIRED arguments, at most LIMIT (nil
with a rest parameter); REQUIRED is at most four."
  (declare (fixnum required))
  (%with-positional-arguments (count more arguments)
    (%check-positional-count function count more arguments required limit)
    (%call-positional (car cell))))

(defun %positional-shell-entry (function cell required limit name)
  "As %POSITIONAL-ENTRY, with NAME pushed on the call stack while the body runs."
  (declare (fixnum required))
  (let ((last nil))
    (%with-positional-arguments (count more arguments)
      (%check-positional-count function count more arguments required limit)
      (with-call-pushed (name last)
        (%call-positional (car cell))))))

(defun %two-argument-shell-entry (function cell required limit name plain two)
  "As %POSITIONAL-SHELL-ENTRY; two arguments go to TWO while the cell holds the PLAIN body."
  (declare (fixnum required) (cl:function two))
  (let ((last nil))
    (%with-positional-arguments (count more arguments)
      (%check-positional-count function count more arguments required limit)
      (with-call-pushed (name last)
        (let ((body (car cell)))
          (if (and (= count 2) (eq body plain))
              (%call-first-two two)
              (%call-positional body)))))))

(defun %general-entry (function cell name)
  "The entry of a function with keywords or many parameters: the full check on a list."
  (let ((check (%make-argument-check function))
        (last nil))
    (declare (cl:function check))
    (if name
        (lambda (&rest arguments)
          (funcall check arguments)
          (with-call-pushed (name last)
            (apply (the cl:function (car cell)) arguments)))
        (lambda (&rest arguments)
          (funcall check arguments)
          (apply (the cl:function (car cell)) arguments)))))

(defun %core-method (shell)
  "The one method of the core of SHELL, when it has a body cell."
  (let ((core-name (and (typep shell 'language::function) (core-function-name shell))))
    (when (and core-name (fboundp core-name))
      (let* ((core (fdefinition core-name))
             (method (and (typep core 'vx-core-function) (%single-plain-method core))))
        (and method (method-body-cell method) method)))))

(defun %make-entry (function cell)
  "The entry of FUNCTION whose one method has the body CELL. A shell runs its core's body under
its own name on the call stack (what its own body would do, one call less)."
  (let* ((core-method (%core-method function))
         (cell (if core-method (method-body-cell core-method) cell))
         (two (and core-method (method-two-argument-body core-method)))
         (name (and core-method (clos:generic-function-name function))))
    (multiple-value-bind (required optional rest keys)
        (%lambda-list-shape (clos:generic-function-lambda-list function))
      (let ((limit (if rest nil (+ required optional))))
        (cond ((or (listp keys) (> required +entry-positional-arguments+))
               (%general-entry function cell name))
              ((and name two (<= required 2) (or (null limit) (>= limit 2)))
               (%two-argument-shell-entry function cell required limit name
                                          (non-trace-function core-method) two))
              (name (%positional-shell-entry function cell required limit name))
              (t (%positional-entry function cell required limit)))))))
