;;; The base of the taught language that the system itself provides, in the LANGUAGE package:
;;; arithmetic that checks its arguments and reports in the student's terms, the conditional,
;;; BIND for listener variables, TRACE and UNTRACE, and TEACHER. The functions are ordinary taught
;;; functions (DEFVXFUN): they push the call stack, can be traced, and, having no source, are
;;; built-in and cannot be undefined.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(*teacher-mode-function* *teacher-files-sync-function*) "MODEL"))

;;; Arithmetic: the numbers are checked inline and two arguments go straight to the two-argument
;;; operation; anything else is reported by VX-ASSERT-TYPE on all the arguments, as written.
;;; Untraced, a call with two arguments that pass the operation's test makes no list of them.

(defmacro %numbers-or-error (&rest arguments)
  "Checks that the ARGUMENTS (the last one a list) are numbers, with VX-ASSERT-TYPE's message."
  (let ((leading (butlast arguments)) (tail (car (last arguments))))
    `(unless (and ,@(mapcar (lambda (a) `(numberp ,a)) leading)
                  (loop for number in ,tail always (numberp number)))
       (apply #'vx-assert-type 'number ,@arguments))))

(defmacro %arithmetic (operation first rest)
  "(OPERATION FIRST . REST), called directly for one or two numbers."
  `(cond ((null ,rest) (,operation ,first))
         ((null (cdr ,rest)) (,operation ,first (car ,rest)))
         (t (apply (function ,operation) ,first ,rest))))

(eval-when (:compile-toplevel :load-toplevel :execute)
(defun %two-argument-body (lambda-list test operation forms)
  "The two-argument body of an operator of LAMBDA-LIST, ([first] &rest rest): two arguments that
pass TEST (a function name) go to OPERATION at once; others run FORMS on them as the body would."
  (let* ((first-p (not (eq (first lambda-list) '&rest)))
         (rest (car (last lambda-list)))
         (a (if first-p (first lambda-list) (gensym "A")))
         (b (gensym "B")))
    `(lambda (,a ,b)
       (if (and (,test ,a) (,test ,b))
           (,operation ,a ,b)
           (let ((,rest ,(if first-p `(list ,b) `(list ,a ,b))))
             ,@forms)))))
) ; eval-when

(defmacro %defoperator (name lambda-list (test operation) &body body)
  "DEFVXFUN of an arithmetic operator whose untraced calls with two arguments that pass TEST go
straight to OPERATION (see %TWO-ARGUMENT-BODY)."
  (multiple-value-bind (declarations documentation forms) (split-body body)
    `(defvxfun ,name ,lambda-list
       (declare ,@declarations
                (two-argument-body ,(%two-argument-body lambda-list test operation forms)))
       ,@(and documentation (list documentation))
       ,@forms)))

(%defoperator language::+ (&rest numbers) (numberp cl:+)
  (declare (syntax "(+ num1 ... numn)"))
  "Returns the sum of given numbers. (+) is 0, (+ n) is n."
  (%numbers-or-error numbers)
  (if numbers (%arithmetic cl:+ (car numbers) (cdr numbers)) 0))

(%defoperator language::- (number1 &rest numbers) (numberp cl:-)
  (declare (syntax "(- num1 num2 ... numn)"))
  "Returns the difference of given numbers. (- n1 n2 ... nm) is n1 - n2 - ... - nm in infix. (- n) is -n."
  (%numbers-or-error number1 numbers)
  (%arithmetic cl:- number1 numbers))

(%defoperator language::* (&rest numbers) (numberp cl:*)
  (declare (syntax "(* num1 ... numn)"))
  "Returns the product of given numbers. (*) is 1, (* n) is n."
  (%numbers-or-error numbers)
  (if numbers (%arithmetic cl:* (car numbers) (cdr numbers)) 1))

(defun %check-divisors (operands divisors)
  ;; A float division by zero is not trapped reliably on worker threads: the divisor is checked
  ;; here, and the embedded system's own condition is signalled, so it is translated as usual.
  (when (some #'zerop divisors)
    (error 'division-by-zero :operation 'language::/ :operands operands)))

;; The fast path takes a zero dividend too (only the divisor is checked); a zero divisor and
;; anything else go the general way, which reports them.
(defun %divide-two (dividend divisor)
  (if (zerop divisor)
      (progn (%check-divisors (list dividend divisor) (list divisor)) nil)
      (cl:/ dividend divisor)))

(%defoperator language::/ (number1 &rest numbers) (numberp %divide-two)
  (declare (syntax "(/ num1 num2 ... numn)"))
  "Returns the quotient of given numbers. (/ n1 n2 n3 ... nm) is ((n1 / n2) / n3) / ... / nm in infix. (/ n) is 1/n."
  (%numbers-or-error number1 numbers)
  (%check-divisors (cons number1 numbers) (or numbers (list number1)))
  (apply #'cl:/ number1 numbers))

(%defoperator language::= (number1 &rest numbers) (numberp cl:=)
  (declare (syntax "(= num1 num2 ... numn)"))
  "Returns non-nil if all the numbers are equal. Otherwise returns nil."
  (%numbers-or-error number1 numbers)
  (%arithmetic cl:= number1 numbers))

;; The embedded system's own < names the wrong argument of a complex number: the first one that
;; is not real is reported here, as the type error the embedded system would signal.
(%defoperator language::< (x1 &rest numbers) (realp cl:<)
  "Tests the inequality x1 < x2 < ... < xn."
  (%numbers-or-error x1 numbers)
  (let ((complex (find-if-not #'realp (cons x1 numbers))))
    (when complex
      (error 'type-error :datum complex :expected-type 'real)))
  (%arithmetic cl:< x1 numbers))

;; Natively compiled student code runs these inline for two arguments that pass the check.
(define-fast-paths
  (language::+ (numberp numberp) cl:+)
  (language::- (numberp numberp) cl:-)
  (language::* (numberp numberp) cl:*)
  (language::= (numberp numberp) cl:=)
  (language::< (realp realp) cl:<))

(defvxfun language::eql (val1 val2)
  "If the values are identical, returns non-nil, otherwise returns nil."
  (cl:eql val1 val2))

(defvxfun language::numberp (val)
  "Returns non-nil if val is a number. Otherwise returns nil."
  (cl:numberp val))

(defvxfun language::integerp (x)
  "Tests whether X is an integer"
  (cl:integerp x))

(defvxfun language::floor (x)
  "Returns the lower integer part of argument."
  (vx-assert-type 'number x)
  (values (cl:floor x)))

(defvxfun language::round (x)
  "Returns the nearest integer to argument. In the case the argument is exactly halfway between two integers, the result is the even one."
  (vx-assert-type 'number x)
  (values (cl:round x)))

(defvxfun language::sqrt (x)
  "Computes the principal square root of its argument."
  (vx-assert-type 'number x)
  (cl:sqrt x))

(defvxfun language::expt (base exp)
  "Returns the first argument raised to the second argument."
  (vx-assert-type 'number base exp)
  (cl:expt base exp))

(defvxfun language::log (arg base)
  "Returns the logarithm of the first argument with base equal to the second argument."
  (vx-assert-type 'number arg base)
  (cl:log arg base))

(defvxfun language::sin (x)
  "Computes the sine of its argument."
  (vx-assert-type 'number x)
  (cl:sin x))

(defvxfun language::cos (x)
  "Computes the cosine of its argument."
  (vx-assert-type 'number x)
  (cl:cos x))

(defvxfun language::tan (x)
  "Computes the tangent of its argument."
  (vx-assert-type 'number x)
  (cl:tan x))

(defvxfun language::asin (x)
  "Computes the arcsine of its argument."
  (vx-assert-type 'number x)
  (cl:asin x))

(defvxfun language::acos (x)
  "Computes the arccosine of its argument."
  (vx-assert-type 'number x)
  (cl:acos x))

(defvxfun language::atan (x)
  "Computes the arctangent of its argument."
  (vx-assert-type 'number x)
  (cl:atan x))

(defvxfun language::complex (realpart imagpart)
  "Returns the complex number with real part REALPART and imaginary part IMAGPART."
  (vx-assert-type 'number realpart imagpart)
  (cl:complex realpart imagpart))

(defvxfun language::realpart (x)
  "Returns the real part of complex number X."
  (vx-assert-type 'number x)
  (cl:realpart x))

(defvxfun language::imagpart (x)
  "Returns the imaginary part of complex number X."
  (vx-assert-type 'number x)
  (cl:imagpart x))

(defvxfun language::phase (number)
  "Returns the phase of the complex number NUMBER, i.e. the angle part of its polar representation."
  (vx-assert-type 'number number)
  (cl:phase number))

(defvxfun language::cis (radians)
  "Returns the complex number with the angle part equal to RADIANS and absolute value equal to 1."
  (vx-assert-type 'number radians)
  (cl:cis radians))

(defvxfun language::random (limit)
  "Returns a non-negative pseudo-random number less than LIMIT. The generated number is of the same type as LIMIT."
  (vx-assert-type 'number limit)
  (unless (plusp limit)
    (vx-error "~s is not a positive number. " limit))
  (cl:random limit))

;;; Special operators

(defvxsop language::if (test if-true if-false)
  "Evaluates test. If it is non-nil, evaluates if-true, otherwise evaluates if-false."
  `(cl:if ,test ,if-true ,if-false))

(defun %check-bind-form (var documentation-p documentation)
  "The checks of (BIND var expression [documentation]), in their order."
  (unless (symbolp var)
    (vx-error "First argument to BIND is not a symbol. Instead: ~s. " var))
  (when (constantp var)
    (vx-error "Cannot BIND a constant variable. "))
  (when (boundp var)
    (vx-error "Cannot BIND a global variable. "))
  (let ((language (find-package "LANGUAGE"))
        (package (symbol-package var)))
    (unless (and package
                 (or (eq package language) (member language (package-use-list package))))
      ;; Not a student's mistake (the reader cannot make such a symbol): an internal error.
      (error "Package symbolu ~s nepochází z package LANGUAGE. " var)))
  (when (and documentation-p (not (stringp documentation)))
    (vx-error "Documentation should be a string. Instead: ~s. " documentation)))

(defvxsop language::bind (var expression &optional (documentation nil documentation-p))
  (declare (syntax "(bind var expression [documentation])"))
  "Binds listener variable var to the value of expr. Cannot be used inside named functions.."
  (%check-bind-form var documentation-p documentation)
  (let ((value (gensym "VALUE")))
    ;; TOP-LEVEL-P is a symbol macro that a course's definition operator may rebind to false.
    `(progn
       (cl:if top-level-p
              (define-symbol-macro ,var (listener-var-value ',var top-level-p))
              nil)
       (let ((,value ,expression))
         (setf (listener-var-value ',var top-level-p) ,value)
         (setf (get ',var 'vx-variable-definition-location) *definition-location*)
         ,@(and documentation-p
                `((setf (get ',var 'listener-var-documentation) ,documentation)))
         ,value))))

(defvxsop language::trace (function-name)
  `(trace-fun (fdefinition ',function-name)))

(defvxsop language::untrace (function-name)
  `(untrace-fun (fdefinition ',function-name)))

;;; Teacher mode (the hooks are in course-protocol.lisp)

(defvxfun language::teacher ()
  (let ((turn-on *teacher-mode-function*))
    ;; The password is asked on the waiting side of the evaluation (the GUI thread).
    (cl:if (and turn-on (progress:progress-call-in-client-process turn-on))
           (let ((course (%current-course)))
             (when course
               (let ((sync *teacher-files-sync-function*))
                 (when sync (funcall sync course))))
             t)
           nil)))
