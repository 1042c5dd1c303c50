// The student's definitions get native code in the background, and whatever the student does
// meanwhile or afterwards the listener shows what the newest source says: the sample course at
// lecture 3, definitions typed into a real ListenerEditor, redefined, traced, untraced, undefined
// through the language-elements commands and reloaded with the course, and the same session with
// no C compiler on PATH.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <string>

#include "ide/listener_editor.h"
#include "model/course_listener_backend.h"
#include "model/courses/course_fixture.h"
#include "model/courses/sample_served.h"
#include "model/language_elements.h"

using namespace courses_test;

namespace {

class NativeBodies : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_sample_course_current(root / "served", sync));
  }
  // Types the text, presses Return and answers what the listener wrote for it (up to the prompt).
  static std::string type(ide::ListenerEditor& listener, const std::string& text) {
    const int before = listener.toPlainText().size();
    QTest::keyClicks(&listener, QString::fromStdString(text));
    QTest::keyClick(&listener, Qt::Key_Return);
    const std::string all = listener.toPlainText().mid(before).toStdString();
    const std::size_t echo = all.find('\n');
    const std::size_t prompt = all.rfind("\n\n> ");
    return echo == std::string::npos || prompt == std::string::npos || prompt <= echo
               ? all
               : all.substr(echo + 1, prompt - echo - 1);
  }
  static std::string course_symbol(const std::string& name) {
    return "(find-symbol \"" + name + "\" (course-package *current-course*))";
  }
  // Waits until the named function runs native code (or 20 s have passed); answers whether it does.
  static bool wait_until_native(const std::string& name) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
      if (lisp_print("(native-body-p " + course_symbol(name) + ")") == "T") return true;
      QTest::qWait(20);
    }
    return false;
  }
};

TEST_F(NativeBodies, ACompiledDefinitionAlwaysBehavesAsItsNewestSource) {
  model::CourseListenerBackend backend;
  ide::ListenerEditor listener(backend, "VX1");
  EXPECT_EQ(type(listener, "(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))"), "FIB");
  EXPECT_EQ(type(listener, "(fib 20)"), "6765");  // at once, in bytecode
  ASSERT_TRUE(wait_until_native("FIB"));
  EXPECT_EQ(type(listener, "(fib 20)"), "6765");
  // Errors, their call stack and traces read as in bytecode.
  EXPECT_EQ(type(listener, "(fib (quote a))"), "Error in function <: Elements of (A 2) are not NUMBERs. ");
  EXPECT_EQ(type(listener, "(error-call-stack)"), "(< FIB)");
  EXPECT_EQ(type(listener, "(trace fib)"), "FIB");
  EXPECT_EQ(type(listener, "(fib 2)"),
            " -> function FIB: N: 2\n  -> function FIB: N: 1\n  <- function FIB: 1\n  -> function FIB: N: 0\n"
            "  <- function FIB: 0\n <- function FIB: 1\n1");
  EXPECT_EQ(type(listener, "(untrace fib)"), "NIL");
  EXPECT_EQ(type(listener, "(fib 2)"), "1");
  // A taught operator traced while compiled code calls it shows every call.
  EXPECT_EQ(type(listener, "(trace <)"), "<");
  EXPECT_EQ(type(listener, "(fib 1)"), " -> function <: X1: 1, NUMBERS: (2)\n <- function <: T\n1");
  EXPECT_EQ(type(listener, "(untrace <)"), "NIL");
  // Redefined at once after a compiled version: the new source answers, before and after its own
  // compile, and the old compile never comes back.
  EXPECT_EQ(type(listener, "(defun fib (n) (* n 100))"), "FIB");
  EXPECT_EQ(type(listener, "(fib 3)"), "300");
  ASSERT_TRUE(wait_until_native("FIB"));
  EXPECT_EQ(type(listener, "(fib 3)"), "300");
  // Redefined while its compile is still queued or running, many times over: the last one holds.
  for (int i = 1; i <= 5; ++i)
    type(listener, "(defun twice-over (n) (+ n " + std::to_string(i) + "))");
  ASSERT_TRUE(wait_until_native("TWICE-OVER"));
  EXPECT_EQ(type(listener, "(twice-over 10)"), "15");
  // Traced right after its definition, while the compile runs: the trace stays until untraced,
  // and untracing gives the plain body.
  type(listener, "(defun sq (x) (* x x))");
  EXPECT_EQ(type(listener, "(trace sq)"), "SQ");
  ASSERT_TRUE(wait_until_native("SQ"));
  EXPECT_EQ(type(listener, "(sq 3)"), " -> function SQ: X: 3\n <- function SQ: 9\n9");
  EXPECT_EQ(type(listener, "(untrace sq)"), "NIL");
  EXPECT_EQ(type(listener, "(sq 4)"), "16");
  // Undefined through the language-elements command: gone, compiled or not.
  const std::vector<model::ElementRow> rows = model::symbol_elements("SQ");
  ASSERT_FALSE(rows.empty());
  std::vector<model::Handle> elements;
  for (const model::ElementRow& row : rows) elements.push_back(row.element);
  EXPECT_TRUE(model::undefine_elements(elements).error.empty());
  EXPECT_EQ(type(listener, "(sq 4)"), "Error: Undefined function SQ. ");
  // The course reloaded: the student's definitions go with the old course; compiles of the old
  // course's definitions still running never reach the new one.
  type(listener, "(defun late (x) (list x x))");
  lisp("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  EXPECT_EQ(type(listener, "(late 1)"), "Error: Undefined function LATE. ");
  EXPECT_EQ(type(listener, "(defun late (x) (list x))"), "LATE");
  ASSERT_TRUE(wait_until_native("LATE"));
  EXPECT_EQ(type(listener, "(late 1)"), "(1)");
}

TEST_F(NativeBodies, WithoutACCompilerEverythingRunsInBytecodeAndTheStudentSeesNothing) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent-folder", 1);
  lisp("(setf *native-bodies-p* t *native-compile* nil)");
  model::CourseListenerBackend backend;
  ide::ListenerEditor listener(backend, "VX1");
  EXPECT_EQ(type(listener, "(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))"), "FIB");
  EXPECT_EQ(type(listener, "(fib 15)"), "610");
  QElapsedTimer waited;
  waited.start();
  while (lisp_print("*native-bodies-p*") != "NIL" && waited.elapsed() < 20000) QTest::qWait(20);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(lisp_print("*native-bodies-p*"), "NIL");
  EXPECT_EQ(lisp_print("(native-body-p " + course_symbol("FIB") + ")"), "NIL");
  EXPECT_EQ(type(listener, "(fib 15)"), "610");
  EXPECT_EQ(type(listener, "(trace fib)"), "FIB");
  EXPECT_EQ(type(listener, "(fib 1)"), " -> function FIB: N: 1\n <- function FIB: 1\n1");
  EXPECT_EQ(listener.toPlainText().count("compiler"), 0);
}

}  // namespace
