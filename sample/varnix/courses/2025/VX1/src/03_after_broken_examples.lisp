#| varnix-plist: (:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("03_broken_examples")) |#
;; Depends on a file that fails: skipped without a report of its own.
(defun after-broken ()
  (head-of (list 1 2)))
