;;; A course library file for the benchmark's printing program: PRINT writes its argument on a
;;; line of its own in the listener, as a course that teaches output would offer it.
(in-package "VX1-LANGUAGE")

(defvxfun print (object) "Writes OBJECT on a line of its own and returns it."
  (progress:progress-print (cl:list object))
  object)

(offer 1 'print)
