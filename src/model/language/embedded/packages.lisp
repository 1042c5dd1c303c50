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

(defpackage "LANGUAGE"
  (:use "COMMON-LISP")
  (:documentation "The taught language. Its external symbols are all that student code can reach:
a course package uses this package only, and the restricted reader refuses package prefixes.")
  ;; Names whose meaning in the taught language differs from the host's.
  (:shadow "FUNCTION" "METHOD" "*" "**" "***")
  ;; Course code reads and prints NIL and T as themselves.
  (:import-from "COMMON-LISP" "NIL" "T")
  (:export "NIL" "T"))
