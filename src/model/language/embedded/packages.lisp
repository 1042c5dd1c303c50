;;; The program's Lisp modules. Every package of ours is defined here, so each later file can be
;;; compiled with all of them known. Add exports where a module's names are used from others.

(defpackage "EMBEDDED"
  (:use "COMMON-LISP")
  (:documentation "The boundary between the C++ program and the embedded Lisp system.")
  (:export "HOST-ERROR" "HOST-ERROR-TEXT" "*BOUNDARY-DEPTH*"))

(defpackage "UTILS"
  (:use "COMMON-LISP")
  (:documentation "Helpers shared by every module."))

(defpackage "PROGRESS"
  (:use "COMMON-LISP")
  (:documentation "Long operations on a worker thread behind an abortable dialog."))

(defpackage "PATCHES"
  (:use "COMMON-LISP")
  (:documentation "Program patches."))

(defpackage "MODEL"
  (:use "COMMON-LISP")
  (:documentation "Courses, paths, preferences and everything else below the windows."))

(defpackage "VX-SETF"
  (:use)
  (:documentation "Names of the taught language's slot writers: (SETF AGE) is VX-SETF::AGE."))
