#pragma once
// Helpers for taught-language tests through the real engine: a text goes in as a Lisp string,
// the result comes back as the text the form makes (or the condition's class and report).
#include <string>
#include <string_view>

#include "embedded/boundary.h"

namespace lisp_cases {

// A Lisp string literal holding the text exactly.
inline std::string literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Evaluates the form; a string value comes back as it is, any other value as PRIN1 prints it,
// a condition that ends the call as "SIGNAL <class>: <report>".
inline std::string run(const std::string& form, std::string_view package = "CL-USER") {
  embedded::CallResult r = embedded::eval_text(form, package);
  if (!r.ok()) return "SIGNAL " + r.condition_type + ": " + r.message;
  if (r.value().is_string()) return r.value().to_utf8();
  return r.value().print();
}

// Definitions shared by the tests: a minimal course class that answers the course operations
// the namespace code relies on, and a constructor that gives it its main language.
inline const char* kTestCourse = R"((progn
  (defclass test-course ()
    ((name :initarg :name :reader model::course-name)
     (year :initarg :year :initform 2024 :reader model::course-year)
     (deps :initarg :deps :initform nil :reader model::course-dependency-courses)
     (languages :initform nil :accessor model::course-languages)
     (print-variables :initform nil :accessor model::course-print-variables)
     (print-values :initform nil :accessor model::course-print-values)))
  (defun make-test-course (name &key (year 2024) deps)
    (let ((course (make-instance 'test-course :name name :year year :deps deps)))
      (setf (model::course-languages course) (list (model::make-language name)))
      course))
  ;; Runs a thunk in the course's package and readtable and reports how it ended, the values
  ;; printed in that package.
  (defun in-course (course thunk)
    (model::with-course-package course
      (handler-case (format nil "~{~s~^ ~}" (multiple-value-list (funcall thunk)))
        (condition (c) (format nil "~a: ~a" (type-of c) c)))))
  t))";

}  // namespace lisp_cases
