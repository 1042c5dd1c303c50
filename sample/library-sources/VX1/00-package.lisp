;;; The package of the sample course VX1's language. It is a library file of its own, loaded
;;; first (libraries load in name order): a compiled file's symbols are read before its forms
;;; run, so the package must exist before the files that use it are loaded.
(defpackage "VX1-LANGUAGE"
  (:use "COMMON-LISP" "MODEL")
  (:documentation "The operators of the course VX1, used by its course package.")
  (:shadow "DEFUN" "DEFMETHOD" "LAMBDA" "FUNCALL" ">" "NOT"
           "LIST" "CONS" "FIRST" "REST" "CAR" "CDR" "NULL" "LENGTH")
  ;; The taught language's own arithmetic and IF, offered from lecture 1 on.
  (:shadowing-import-from "LANGUAGE" "*" "+" "-" "/" "=" "<" "IF"))
