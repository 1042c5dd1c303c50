;;; The course session as the program's front ends start it.
(in-package "MODEL")

(defun reset-course-plists ()
  "Empties the cache of course property lists, so the next course is made from fresh ones."
  (clrhash *course-plists*)
  t)
