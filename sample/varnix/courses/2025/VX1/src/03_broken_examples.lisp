#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("03_src")) |#
;; Loaded automatically; its third expression fails, so the first two definitions stay and the
;; fourth is never evaluated.
(defun head-of (list)
  (first list))

(defun tail-of (list)
  (rest list))

(head-of 5)

(defun never-defined ()
  1)
