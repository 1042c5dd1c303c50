;;; The taught language of the sample course VX1, lectures 1 to 3: numbers and conditionals,
;;; functions and local bindings, lists and anonymous functions. Loaded into every run of VX1
;;; after its package is made.
(in-package "VX1-LANGUAGE")

(cl:defun offer (lecture &rest symbols)
  "Makes SYMBOLS part of the course's language when LECTURE has been reached."
  (when (lecture-gate-open-p lecture)
    (export symbols "VX1-LANGUAGE")))

;;; Lecture 1: expressions.

(defvxsop defun (name lambda-list &body body)
  (declare (syntax "(DEFUN name (parameter*) form*)"))
  "Defines the function NAME."
  `(defvxfun ,name ,lambda-list ,@body))

(cl:defun numbers (arguments)
  (dolist (argument arguments) (vx-assert-type 'number argument)))

(defvxfun > (number &rest numbers) "True when the numbers decrease."
  (numbers (cl:cons number numbers)) (apply #'cl:> number numbers))

(offer 1 'defun 'if 'quote '+ '- '* '/ '= '< '>)

;;; Lecture 2: functions, local bindings, conditions.

(defvxfun not (object) (declare (lecture 2)) "True when OBJECT is false." (cl:not object))

(offer 2 'let 'cond 'and 'or 'not)

;;; Lecture 3: lists and anonymous functions.

(cl:defun a-list (object)
  (unless (listp object) (vx-error "~s is not a list. " object)))

(defvxfun list (&rest elements) (declare (lecture 3)) "A list of the elements." elements)
(defvxfun cons (element list) (declare (lecture 3)) "LIST with ELEMENT in front."
  (a-list list) (cl:cons element list))
(defvxfun first (list) (declare (lecture 3)) "The first element of LIST."
  (a-list list) (car list))
(defvxfun rest (list) (declare (lecture 3)) "LIST without its first element."
  (a-list list) (cdr list))
(defvxfun car (list) (declare (lecture 3)) "The first element of LIST." (a-list list) (cl:car list))
(defvxfun cdr (list) (declare (lecture 3)) "LIST without its first element." (a-list list) (cl:cdr list))
(defvxfun null (object) (declare (lecture 3)) "True for the empty list." (cl:null object))
(defvxfun length (list) (declare (lecture 3)) "The number of elements of LIST."
  (a-list list) (cl:length list))

(defvxsop lambda (lambda-list &body body)
  (declare (lecture 3) (syntax "(LAMBDA (parameter*) form*)"))
  "An anonymous function."
  `(vx-fun nil language::anonymous-function ,lambda-list ,@body))

(defvxfun funcall (function &rest arguments)
  (declare (lecture 3))
  "Calls FUNCTION with the arguments."
  (unless (functionp function) (vx-error "~s is not a function. " function))
  (apply function arguments))

(offer 3 'list 'cons 'first 'rest 'car 'cdr 'null 'length 'lambda 'funcall)

;; In the student's natively compiled code, calls on conses and lists run inline.
(define-fast-paths
  (car (consp) cl:car)
  (cdr (consp) cl:cdr)
  (first (consp) cl:car)
  (rest (consp) cl:cdr)
  (cons (t listp) cl:cons)
  (null (t) cl:null))

(use-package "VX1-LANGUAGE" (model::course-package *current-course*))
