;;; VX1 course library: shapes. Classes of the taught language with a message AREA (one method
;;; per class and one :AROUND method for every shape), constructors for students, a traceable
;;; recursive function and an operator built on the precompiler.
;;;
;;; Library code is the host Lisp, read in the course package (which uses only LANGUAGE): the
;;; definition forms and host operators are written with their package.

(model:defvxclass shape (model:vx-object)
  ((name :initarg :name :initform "shape" :vx-reader shape-name)))

(model:defvxclass circle (shape)
  ((radius :initarg :radius :vx-reader radius :vx-setter set-radius)))

(model:defvxclass rectangle (shape)
  ((width :initarg :width :vx-reader width)
   (height :initarg :height :vx-reader height)))

(model:defvxclass square (rectangle) ())

(model:defvxfun make-circle (r)
  "Makes a circle of radius R."
  (model:vx-assert-type 'cl:number r)
  (cl:make-instance 'circle :name "circle" :radius r))

(model:defvxfun make-rectangle (w h)
  "Makes a rectangle W wide and H high."
  (model:vx-assert-type 'cl:number w h)
  (cl:make-instance 'rectangle :name "rectangle" :width w :height h))

(model:defvxfun make-square (side)
  "Makes a square with sides of length SIDE."
  (model:vx-assert-type 'cl:number side)
  (cl:make-instance 'square :name "square" :width side :height side))

(model:defvxmethod area ((c circle))
  "The area of a circle."
  (* 314159/100000 (radius c) (radius c)))

(model:defvxmethod area ((r rectangle))
  "The area of a rectangle (and so of a square)."
  (* (width r) (height r)))

(model:defvxmethod area :around ((s shape))
  "Every area is rounded to a whole number."
  (round (cl:call-next-method)))

(model:defvxfun fact (n)
  "The factorial of N."
  (if (= n 0) 1 (* n (fact (- n 1)))))

;; Calls of these have no effect of their own: the precompiler may drop them when unused.
(cl:setf model:*pc-sweepable-operators*
         (cl:list 'language:+ 'language:- 'language:* 'language:/ 'area 'radius 'width 'height))

(model:defvxsop stepwise (expression)
  (cl:declare (syntax "(stepwise expression)"))
  "Evaluates EXPRESSION with every compound part computed once, in order, under a name of its own."
  (model:precompile expression))
