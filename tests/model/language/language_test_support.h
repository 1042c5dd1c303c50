#pragma once
// Taught-language tests: course-library text evaluated form by form in a test package that uses
// MODEL, then expressions run against it, their values printed as the listener would see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded/boundary.h"

namespace language_test {

inline constexpr const char* kPackage = "VX-LANGUAGE-TEST";

// Makes the test package, a current course at lecture 4, and a trace-line collector.
inline void set_up_test_package() {
  embedded::CallResult made =
      embedded::eval_text(R"((defpackage "VX-LANGUAGE-TEST" (:use "COMMON-LISP" "MODEL")))");
  ASSERT_TRUE(made.ok()) << made.message;
  const char* setup = R"((progn
    ;; A current course with its main language and a lecture; it has no namespace of its own,
    ;; so the test package stands in for it.
    (setf model::*current-course*
          (let ((course (make-instance 'model:course)))
            (setf (slot-value course 'model::curr-lecture) 4
                  (model:course-languages course) (list (model::make-language (model:course-name course))))
            course))
    (defvar vx-language-test::*lines* '())
    (setf vx-language-test::*lines* '())
    (setf model::*trace-line-printer* (lambda (line) (push line vx-language-test::*lines*)))
    (defun vx-language-test::load-text (text)
      (let ((*package* (find-package "VX-LANGUAGE-TEST"))
            (*read-eval* nil)
            (model:*definition-location* '(:source :listener :lecture 4)))
        (with-input-from-string (in text)
          (loop for form = (read in nil in)
                until (eq form in)
                do (eval form)))
        t))
    (defmacro vx-language-test::show (form)
      ;; The printed value, or the error's report, as the listener would show them. Outside a
      ;; binding of its own, the form counts as evaluated in the listener, where definitions
      ;; record the listener as their source.
      `(let ((*print-pretty* nil)
             (model:*definition-location* (or model:*definition-location*
                                              '(:source :listener :lecture 4))))
         (handler-case (prin1-to-string ,form)
           (serious-condition (c) (format nil "ERROR: ~a" c)))))
    (defun vx-language-test::trace-lines ()
      (prog1 (format nil "~{~a~^~%~}" (reverse vx-language-test::*lines*))
        (setf vx-language-test::*lines* '())))
    t))";
  embedded::CallResult r = embedded::eval_text(setup);
  ASSERT_TRUE(r.ok()) << r.message;
}

// Evaluates every form of a course-library text in the test package.
inline void load_library(const std::string& text) {
  embedded::CallResult r =
      embedded::call(kPackage, "LOAD-TEXT", {embedded::make_string(text)});
  ASSERT_TRUE(r.ok()) << r.message;
}

// The value of the expression printed readably, or "ERROR: " and the error's message.
inline std::string show(const std::string& expression) {
  embedded::CallResult r = embedded::eval_text("(show " + expression + ")", kPackage);
  if (!r.ok()) return "UNCAUGHT: " + r.message;
  return r.value().to_utf8();
}

struct Case {
  const char* expression;
  const char* expected;
};

inline void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(show(c.expression), c.expected) << c.expression;
}

inline void set_lecture(int lecture) {
  ASSERT_EQ(show("(setf (slot-value model::*current-course* 'model::curr-lecture) " +
                 std::to_string(lecture) + ")"),
            std::to_string(lecture));
}

}  // namespace language_test
