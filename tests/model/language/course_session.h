#pragma once
// Taught-language tests in a real course package: a course whose package uses only LANGUAGE is
// made by the namespace code, texts are read with the course's restricted readtable and evaluated
// one expression at a time as the listener does (definition location :LISTENER, the trace hook
// first, the embedded system's conditions translated), and the listener's text comes back: the
// values printed in the course package, "WARNING: " lines and "ERROR: " with the error's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded/boundary.h"

namespace course_session {

inline constexpr const char* kPackage = "VX-COURSE-SESSION";

inline void open_course(const std::string& name, int lecture) {
  embedded::CallResult made =
      embedded::eval_text(R"((defpackage "VX-COURSE-SESSION" (:use "COMMON-LISP")))");
  ASSERT_TRUE(made.ok()) << made.message;
  const char* setup = R"((progn
    (defvar *course* nil)
    (defvar *lines* '())
    (defun open-course (name lecture)
      (let ((course (make-instance 'model:course)))
        (setf (slot-value course 'model::course-name) name
              (slot-value course 'model::curr-lecture) lecture
              (model:course-languages course) (list (model::make-language name)))
        (model::make-course-packages course)
        (setf model:*current-course* course
              *course* course
              *lines* '()
              model::*trace-counter* 0
              model::*trace-line-printer* (lambda (line) (push line *lines*)))
        t))
    (defun listener (text source)
      (let ((output '()) (*print-pretty* nil))
        (model::with-course-package *course*
          (handler-case
              (let ((start 0) (values '()))
                (loop
                  (multiple-value-bind (form next) (read-from-string text nil text :start start)
                    (when (eq form text) (return))
                    (setf start next)
                    (let ((model:*definition-location*
                            (list :source source :lecture (model:course-lecture *course*))))
                      (setf values
                            (multiple-value-list
                             (handler-bind ((model::vx-warning
                                              (lambda (w)
                                                (push (format nil "WARNING: ~a" w) output)
                                                (muffle-warning w))))
                               (model::translating-conditions
                                 (model::trace-eval-hook form (lambda () (eval form))))))))))
                (push (format nil "~{~s~^ ~}" values) output))
            (serious-condition (c) (push (format nil "ERROR: ~a" c) output))))
        (format nil "~{~a~^~%~}" (reverse output))))
    (defun library (text source)
      ;; A course library's text: host Lisp read in the course package, the definition forms
      ;; named with their package.
      (let ((*package* (model::course-package *course*))
            (*readtable* (copy-readtable nil))
            (*read-eval* nil)
            (model:*definition-location* (list :source source)))
        (with-input-from-string (in text)
          (loop for form = (read in nil in)
                until (eq form in)
                do (eval form)))
        t))
    (defun f (name)
      ;; The function that NAME names in the course.
      (fdefinition (intern name (model::course-package *course*))))
    (defun trace-lines ()
      (prog1 (format nil "~{~a~^~%~}" (reverse *lines*)) (setf *lines* '())))
    t))";
  embedded::CallResult r = embedded::eval_text(setup, kPackage);
  ASSERT_TRUE(r.ok()) << r.message;
  r = embedded::call(kPackage, "OPEN-COURSE",
                     {embedded::make_string(name), embedded::make_integer(lecture)});
  ASSERT_TRUE(r.ok()) << r.message;
}

// Evaluates the expressions of TEXT in the course; the listener's text for them. SOURCE is a Lisp
// expression for the definition location's :SOURCE (":listener", "#p\"/c/lib.fas\"").
inline std::string listen(const std::string& text, const std::string& source = ":listener") {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  embedded::CallResult r = embedded::eval_text("(listener " + quoted + " " + source + ")", kPackage);
  if (!r.ok()) return "UNCAUGHT: " + r.message;
  return r.value().to_utf8();
}

// Evaluates a course library's text (host Lisp read in the course package) with SOURCE as the
// definitions' source.
inline void library(const std::string& text, const std::string& source) {
  embedded::CallResult r = embedded::call(kPackage, "LIBRARY", {embedded::make_string(text),
                                                                 embedded::eval_text(source).value()});
  ASSERT_TRUE(r.ok()) << r.message;
}

// Runs host Lisp in the session package (for looking at what the course text made).
inline std::string host(const std::string& form) {
  embedded::CallResult r = embedded::eval_text(
      "(let ((*print-pretty* nil)) (model::with-course-package *course* (handler-case (prin1-to-string " + form +
          ") (serious-condition (c) (format nil \"ERROR: ~a\" c)))))",
      kPackage);
  if (!r.ok()) return "UNCAUGHT: " + r.message;
  return r.value().to_utf8();
}

struct Case {
  const char* text;
  const char* expected;
};

inline void expect_listener(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(listen(c.text), c.expected) << c.text;
}

}  // namespace course_session
