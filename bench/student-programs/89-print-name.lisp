;;; The course's own PRINT (90-print.lisp) shadows the host's; a file is read whole before it
;;; runs, so the name is made here, one file earlier.
(in-package "VX1-LANGUAGE")

(shadow "PRINT" "VX1-LANGUAGE")
