;;; The taught language of the sample course VX1, lecture 4: messages and their methods on the
;;; built-in classes of numbers and strings.
(in-package "VX1-LANGUAGE")

(defvxsop defmethod (name &rest qualifiers-lambda-list-and-body)
  (declare (lecture 4) (syntax "(DEFMETHOD name ((parameter class) parameter*) form*)"))
  "Defines a method of the message NAME."
  `(defvxmethod ,name ,@qualifiers-lambda-list-and-body))

(offer 4 'defmethod 'number 'integer 'string)

(use-package "VX1-LANGUAGE" (model::course-package *current-course*))
