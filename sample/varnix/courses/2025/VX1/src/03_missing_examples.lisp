#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("no_such_file")) |#
;; Depends on a file the course does not have: reported and skipped.
(defun never-loaded ()
  0)
