;;; The main window's course callbacks: each calls the window (known to C++ by its number)
;;; through the host function %WINDOW-COURSE-CALLBACK, which hands the work to the window.
(in-package "MODEL")

(defun %callback-file-name (file)
  (if (pathnamep file) (namestring file) file))

(defun make-course-before-eval-callback (window)
  "The window's before-evaluation callback: it saves every open code editor."
  (lambda (context)
    (declare (ignore context))
    (funcall '%window-course-callback window :before-evaluation nil nil)))

(defun make-course-after-eval-callback (window)
  "The window's after-evaluation callback: it redisplays the language-elements panel."
  (lambda (context)
    (declare (ignore context))
    (funcall '%window-course-callback window :after-evaluation nil nil)))

(defun make-course-after-load-file-callback (window)
  "The window's after-load-file callback: a file that loaded is refreshed in the file tree."
  (lambda (file context successp)
    (declare (ignore context))
    (funcall '%window-course-callback window :after-load-file (%callback-file-name file) (and successp t))))

(defun make-course-source-unloaded-callback (window)
  "The window's source-unloaded callback: the file is refreshed in the file tree."
  (lambda (file)
    (funcall '%window-course-callback window :source-unloaded (%callback-file-name file) nil)))

(defun install-window-course-callbacks (window)
  "IDE-INTERFACE-INSTALL-COURSE-CALLBACKS on the current course for the window numbered WINDOW."
  (let ((course *current-course*))
    (when course
      (setf (course-before-eval-callback course) (make-course-before-eval-callback window)
            (course-after-eval-callback course) (make-course-after-eval-callback window)
            (course-after-load-file-callback course) (make-course-after-load-file-callback window)
            (course-source-unloaded-callback course) (make-course-source-unloaded-callback window))
      t)))
