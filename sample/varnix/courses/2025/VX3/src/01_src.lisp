#| varnix-plist: (:YEAR 2025 :COURSE "VX3" :LECTURE 1 :LOADP T) |#
(defun later () nil)
