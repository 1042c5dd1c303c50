;;; The program's Lisp modules. Every package of ours is defined here, so each later file can be
;;; compiled with all of them known. Add exports where a module's names are used from others.

(defpackage "EMBEDDED"
  (:use "COMMON-LISP")
  (:documentation "The boundary between the C++ program and the embedded Lisp system.")
  (:export "HOST-ERROR" "HOST-ERROR-TEXT" "*BOUNDARY-DEPTH*" "MAKE-WORKER-THREAD"
           "OS-PATHNAME" "LISP-PATHNAME" "OS-PROBE-FILE" "OS-TRUENAME" "OS-FILE-WRITE-DATE" "OS-LOAD"
           "OS-COMPILE-FILE" "OS-DIRECTORY" "OS-DELETE-FILE" "OS-RENAME-FILE"
           "OS-COMPILE-FILE-ATOMICALLY" "PLAIN-CONDITION-TEXT" "*DEBUGGER-LOG-FUNCTION*"))

(defpackage "UTILS"
  (:use "COMMON-LISP")
  (:documentation "Helpers shared by every module.")
  (:export "*LOG-FILE-DIR*" "*LOG-FILE-NAME-PREFIX*" "*LOG-FILE-TYPE*" "*LOG-FILE-MAX-COUNT*"
           "*PROGRAM-NAME-AND-VERSION*" "LOG-INIT" "LOG-ERROR-TO-FILE" "LOG-FILE-PATHNAME" "LOG-FILES"
           "LOG-FILE-NUM" "NEXT-LOG-FILE-PATHNAME" "DELETE-OLDEST-LOG-FILES" "NEW-LOG-FILE-PATHNAME"
           "CURRENT-LOG-FILE" "ALL-LOG-FILES-TEXT" "LOG-WRITE-ERROR" "*LOG-CALL-STACK-FUNCTION*"
           "USER-WARNING" "SIMPLE-USER-WARNING" "USER-WARN" "COLLECTING-WARNINGS" "DISPLAY-WARNING"
           "DISPLAY-WARNING-NO-MUFFLE" "WITH-USER-WARNING"))

(defpackage "PROGRESS"
  (:use "COMMON-LISP")
  (:documentation "Long operations on a worker thread behind an abortable dialog.")
  (:export "CALL-WITH-PROGRESS" "WITH-PROGRESS" "PROGRESS-PRINT" "PROGRESS-CALL-IN-CLIENT-PROCESS"
           "MESSAGE" "CHECK-TERMINATION" "SET-KILLABLEP" "PROGRESS-INIT" "*IGNORE-PROGRESS*"
           "*PROGRESS-LOCK*" "*PROGRESS-DIALOG*" "*MAILBOX*" "*DEFAULT-PRINTER*"))

(defpackage "PATCHES"
  (:use "COMMON-LISP")
  (:documentation "Program patches."))

(defpackage "MODEL"
  (:use "COMMON-LISP")
  (:export "VX-WARN")
  (:documentation "Courses, paths, preferences and everything else below the windows."))

(defpackage "VX-DATA"
  (:use)
  (:import-from "COMMON-LISP" "T" "NIL")
  (:documentation "Home of the symbols met when files and server data are read as data."))

(defpackage "VX-SETF"
  (:use)
  (:documentation "Names of the taught language's slot writers: (SETF AGE) is VX-SETF::AGE."))
(defpackage "LANGUAGE"
  (:use "COMMON-LISP")
  (:documentation "The taught language. Its external symbols are all that student code can reach:
a course package uses this package only, and the restricted reader refuses package prefixes.")
  ;; Names whose meaning in the taught language differs from the host's.
  (:shadow "FUNCTION" "METHOD" "*" "**" "***"
           "+" "-" "/" "=" "<" "EQL" "NUMBERP" "INTEGERP" "FLOOR" "ROUND" "SQRT" "EXPT" "LOG"
           "SIN" "COS" "TAN" "ASIN" "ACOS" "ATAN" "COMPLEX" "REALPART" "IMAGPART" "PHASE" "CIS"
           "RANDOM" "IF" "TRACE" "UNTRACE")
  ;; Course code reads and prints NIL and T as themselves.
  (:import-from "COMMON-LISP" "NIL" "T")
  ;; What student code can reach. TEACHER and DEFTEST are exported only on a teacher's computer
  ;; and in teacher mode.
  (:export "NIL" "T"
           "+" "-" "*" "/" "=" "<" "EQL" "NUMBERP" "INTEGERP" "FLOOR" "ROUND" "SQRT" "EXPT" "LOG"
           "SIN" "COS" "TAN" "ASIN" "ACOS" "ATAN" "COMPLEX" "REALPART" "IMAGPART" "PHASE" "CIS"
           "RANDOM" "ERROR-CALL-STACK" "IF" "BIND" "TRACE" "UNTRACE" "**" "***"
           "FUNCTION" "MESSAGE" "METHOD" "ANONYMOUS-FUNCTION" "LOCAL-FUNCTION"))
