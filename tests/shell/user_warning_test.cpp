// User warnings: USER-WARN's datum, COLLECTING-WARNINGS, the display, and one channel for C++ and
// Lisp handlers, whichever side installed them and whichever side signals.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "embedded/boundary.h"
#include "shell/user_warning.h"

using embedded::CallResult;
using embedded::eval_text;
using embedded::Value;

namespace {

std::string lisp_print(const std::string& form) {
  CallResult r = eval_text(form);
  EXPECT_TRUE(r.ok()) << form << ": " << r.message;
  return r.ok() ? r.value().print() : std::string();
}

// Captures what the warning display would show.
class DisplayCapture {
 public:
  DisplayCapture() {
    previous_ = utils::set_warning_display([this](const std::string& t) { shown.push_back(t); });
  }
  ~DisplayCapture() { utils::set_warning_display(previous_); }
  std::vector<std::string> shown;

 private:
  utils::WarningDisplay previous_;
};

TEST(UserWarning, UserWarnMakesItsWarningFromTheDatum) {
  ASSERT_TRUE(eval_text("(define-condition test-disk-warning (utils:user-warning) ((disk :initarg :disk))"
                        "  (:report (lambda (c s) (format s \"Disk ~a is full. \" (slot-value c 'disk)))))").ok());
  struct Case { const char* call; const char* text; };
  const std::vector<Case> cases = {
      {"(utils:user-warn \"Network error. Switching to Offline. \")", "\"Network error. Switching to Offline. \""},
      {"(utils:user-warn \"File ~s was renamed to ~a. \" \"a.lisp\" \"b\")", "\"File \\\"a.lisp\\\" was renamed to b. \""},
      {"(utils:user-warn 'test-disk-warning :disk 3)", "\"Disk 3 is full. \""},
      {"(utils:user-warn (make-condition 'test-disk-warning :disk 4))", "\"Disk 4 is full. \""},
  };
  for (const Case& c : cases) {
    std::string form = std::string("(let ((ws nil)) (utils:collecting-warnings (ws) ") + c.call +
                       ") (list (length ws) (princ-to-string (first ws)) (and (typep (first ws) 'utils:user-warning) t)))";
    EXPECT_EQ(lisp_print(form), std::string("(1 ") + c.text + " T)") << c.call;
  }
  CallResult wrong = eval_text("(utils:user-warn 'simple-warning)");
  EXPECT_EQ(wrong.message, "SIMPLE-WARNING is not a subtype of user-warning. ");
  wrong = eval_text("(utils:user-warn 'no-such-class-anywhere)");
  EXPECT_EQ(wrong.message, "NO-SUCH-CLASS-ANYWHERE is not a subtype of user-warning. ");
  EXPECT_EQ(eval_text("(utils:user-warn 42)").condition_type, "COMMON-LISP:TYPE-ERROR");
  EXPECT_EQ(eval_text("(utils:user-warn (make-condition 'simple-warning))").condition_type, "COMMON-LISP:TYPE-ERROR");
}

TEST(UserWarning, CollectingWarningsPushesMostRecentFirstAndMuffles) {
  DisplayCapture display;
  EXPECT_EQ(lisp_print("(let ((ws (list :start)))"
                       "  (list (utils:collecting-warnings (ws)"
                       "          (utils:user-warn \"one\") (warn \"not a user warning\") (utils:user-warn \"two\") :value)"
                       "        (mapcar (lambda (w) (if (keywordp w) w (princ-to-string w))) ws)))"),
            "(:VALUE (\"two\" \"one\" :START))");
  EXPECT_TRUE(display.shown.empty());
  // The class argument; the place is evaluated for each warning.
  EXPECT_EQ(lisp_print("(let ((v (vector nil nil)) (i 0))"
                       "  (utils:collecting-warnings ((aref v (incf i -1)) warning)"
                       "    (setf i 1) (warn \"a\") (setf i 2) (utils:user-warn \"b\"))"
                       "  (map 'list (lambda (l) (mapcar #'princ-to-string l)) v))"),
            "((\"a\") (\"b\"))");
  CallResult r = eval_text("(macroexpand-1 '(utils:collecting-warnings (x cons) 1))");
  EXPECT_EQ(r.message, "CONS is not a warning class. ");
}

TEST(UserWarning, DisplayShowsUnhandledWarningsAndWithUserWarningMuffles) {
  DisplayCapture display;
  EXPECT_EQ(lisp_print("(let ((ws nil)) (utils:collecting-warnings (ws)"
                       "  (utils:with-user-warning (utils:user-warn \"Shown ~a. \" 1)))"
                       "  (length ws))"),
            "0");
  ASSERT_TRUE(eval_text("(utils:user-warn \"Nobody handles ~a. \" 2)").ok());
  utils::user_warn("From C++ with ~a kept.");
  EXPECT_EQ(display.shown, (std::vector<std::string>{"Shown 1. ", "Nobody handles 2. ", "From C++ with ~a kept."}));
  // DISPLAY-WARNING-NO-MUFFLE only shows: the outer collector still gets it.
  EXPECT_EQ(lisp_print("(let ((ws nil)) (utils:collecting-warnings (ws)"
                       "  (handler-bind ((utils:user-warning #'utils:display-warning-no-muffle)) (utils:user-warn \"x\")))"
                       "  (length ws))"),
            "1");
  EXPECT_EQ(display.shown.size(), 4u);
}

TEST(UserWarning, InnermostHandlerTakesTheWarningWhicheverSideInstalledIt) {
  DisplayCapture display;
  std::vector<std::string> cxx_outer, cxx_inner;
  // A C++ operation that installs its own handler and then runs Lisp, and one that only warns.
  embedded::define_function("CL-USER", "CXX-WITH-HANDLER", [&](const std::vector<Value>& a) {
    utils::UserWarningHandler handler([&](const std::string& t) { cxx_inner.push_back(t); });
    embedded::CallResult r = embedded::call(a.at(0));
    return r.ok() ? r.value() : embedded::nil();
  });
  embedded::define_function("CL-USER", "CXX-WARN", [](const std::vector<Value>& a) {
    utils::user_warn(a.at(0).to_utf8());
    return embedded::nil();
  });
  utils::UserWarningHandler outer([&](const std::string& t) { cxx_outer.push_back(t); });

  // C++ outer, Lisp inner: the Lisp handler wins, for Lisp and C++ warnings alike.
  EXPECT_EQ(lisp_print("(let ((ws nil)) (utils:collecting-warnings (ws) (utils:user-warn \"L1\") (cxx-warn \"C1\"))"
                       "  (mapcar #'princ-to-string ws))"),
            "(\"C1\" \"L1\")");
  // Lisp outer, C++ inner: the C++ handler wins, again for both kinds; Lisp inside it goes first.
  EXPECT_EQ(lisp_print("(let ((ws nil) (inner nil))"
                       "  (utils:collecting-warnings (ws)"
                       "    (cxx-with-handler (lambda () (utils:user-warn \"L2\") (cxx-warn \"C2\")"
                       "      (utils:collecting-warnings (inner) (cxx-warn \"C3\")))))"
                       "  (list (length ws) (mapcar #'princ-to-string inner)))"),
            "(0 (\"C3\"))");
  EXPECT_EQ(cxx_inner, (std::vector<std::string>{"L2", "C2"}));
  // Nothing inside: the C++ handler outside every Lisp frame takes both.
  ASSERT_TRUE(eval_text("(progn (utils:user-warn \"L4\") (cxx-warn \"C4\"))").ok());
  utils::user_warn("C5");
  // A thread unknown to Lisp has its own handlers.
  std::vector<std::string> on_thread;
  std::thread([&] {
    utils::UserWarningHandler h([&](const std::string& t) { on_thread.push_back(t); });
    utils::user_warn("T1");
  }).join();
  // A Lisp handler that leaves (HANDLER-CASE) has taken the warning too; its exit stops short of
  // the C++ code, which goes on.
  EXPECT_EQ(lisp_print("(list (handler-case (progn (cxx-warn \"C6\") :went-on) (utils:user-warning () :left)))"),
            "(:WENT-ON)");
  EXPECT_EQ(cxx_outer, (std::vector<std::string>{"L4", "C4", "C5"}));
  EXPECT_EQ(on_thread, std::vector<std::string>{"T1"});
  EXPECT_TRUE(display.shown.empty());
  // Warnings that are not user warnings are not offered to C++ handlers.
  ASSERT_TRUE(eval_text("(handler-bind ((warning #'muffle-warning)) (warn \"plain\"))").ok());
  EXPECT_EQ(cxx_outer.size(), 3u);
}

TEST(UserWarning, VxWarnChecksItsDatum) {
  EXPECT_EQ(eval_text("(model:vx-warn 'simple-warning)").message, "SIMPLE-WARNING is not a subtype of vx-warning. ");
  EXPECT_EQ(eval_text("(model:vx-warn 'utils:simple-user-warning)").message,
            "UTILS:SIMPLE-USER-WARNING is not a subtype of vx-warning. ");
  EXPECT_EQ(eval_text("(model:vx-warn 3/4)").condition_type, "COMMON-LISP:TYPE-ERROR");
  // A text makes a VX-SIMPLE-WARNING that user-warning handlers see, reported as a warning.
  EXPECT_EQ(lisp_print("(let ((ws nil)) (utils:collecting-warnings (ws) (model:vx-warn \"Lecture ~a. \" 3))"
                       "  (list (type-of (first ws)) (princ-to-string (first ws))))"),
            "(MODEL::VX-SIMPLE-WARNING \"Warning: Lecture 3. \")");
}

}  // namespace
