// Tracing: switching between the plain and the traced body of a method, the trace lines and
// their indentation, and the depth after an error.
#include <gtest/gtest.h>

#include "model/language/language_test_support.h"

using namespace language_test;

namespace {

// Evaluates Lisp text in a test package and compares the printed results, to pin down how tracing
// behaves. The fixture loads the functions and methods below before each test. A test then
// switches tracing on or off through trace-fun, untrace-fun or vx-trace, calls the functions, and
// reads the lines with (trace-lines). Each (trace-lines) shows just what was traced since the one
// before, so the order of the cases inside a test matters.
const char* kLibrary = R"lisp(
(defvxfun fact (n) (if (= n 0) 1 (* n (fact (- n 1)))))
(defvxfun nothing () (values))
(defvxfun two-values (a b) (values a b))
(defvxfun gather (a &rest r) (list a r))
(defvxfun checked (x) (vx-assert-type 'number x) x)
(defvxfun outer (x) (checked x))
(defvxmethod surface ((r integer)) (* r r))
(defvxmethod surface ((s string)) (length s))
)lisp";

class Tracing : public ::testing::Test {
 protected:
  // Loading again before each test undoes redefinitions: one test makes FACT return its argument,
  // and the vx-trace test needs it recursive.
  void SetUp() override {
    set_up_test_package();
    load_library(kLibrary);
  }
};

TEST_F(Tracing, TracedRecursionShowsEveryLevelIndentedByDepth) {
  EXPECT_EQ(show("(trace-fun #'fact)"), "FACT");
  EXPECT_EQ(show("(fact 2)"), "2");
  EXPECT_EQ(show("(trace-lines)"),
            "\" -> function FACT: N: 2\n"
            "  -> function FACT: N: 1\n"
            "   -> function FACT: N: 0\n"
            "   <- function FACT: 1\n"
            "  <- function FACT: 1\n"
            " <- function FACT: 2\"");
  EXPECT_EQ(show("*trace-counter*"), "0");
}

TEST_F(Tracing, LinesForNoArgumentsNoValuesSeveralValuesAndRest) {
  show("(mapc #'trace-fun (list #'nothing #'two-values #'gather))");
  // With no arguments or no values the colon and its blank still appear. A rest parameter shows as
  // one list: (gather 1 2 3) gives A: 1 and R: (2 3).
  expect_cases({
      {"(multiple-value-list (nothing))", "NIL"},
      {"(trace-lines)", "\" -> function NOTHING: \n <- function NOTHING: \""},
      {"(multiple-value-list (two-values 1 \"b\"))", "(1 \"b\")"},
      {"(trace-lines)", "\" -> function TWO-VALUES: A: 1, B: \\\"b\\\"\n <- function TWO-VALUES: 1, \\\"b\\\"\""},
      {"(gather 1 2 3)", "(1 (2 3))"},
      {"(trace-lines)", "\" -> function GATHER: A: 1, R: (2 3)\n <- function GATHER: (1 (2 3))\""},
  });
}

TEST_F(Tracing, UntraceRestoresThePlainBody) {
  expect_cases({
      {"(progn (trace-fun #'fact) (untrace-fun #'fact))", "NIL"},
      {"(fact 3)", "6"},
      {"(trace-lines)", "\"\""},
      {"(let ((m (first (model::traceablep #'fact))))"
       "  (list (model::tracedp m) (model::trace-prologue m) (model::trace-epilogue m) (model::trace-cleanup m)))",
       "(NIL NIL NIL NIL)"},
  });
}

TEST_F(Tracing, TracingAMessageTracesEachMethod) {
  // Both calls are made side by side from the top, so the second starts at the first's
  // indentation. The parameter name, R or S, tells which method ran.
  expect_cases({
      {"(trace-fun #'surface)", "NIL"},
      {"(list (surface 3) (surface \"ab\"))", "(9 2)"},
      {"(trace-lines)",
       "\" -> function SURFACE: R: 3\n <- function SURFACE: 9\n -> function SURFACE: S: \\\"ab\\\"\n"
       " <- function SURFACE: 2\""},
      {"(mapcar #'model::tracedp (model::traceablep #'surface))", "(T T)"},
      {"(trace-fun (first (clos:generic-function-methods #'surface)))", "SURFACE"},
  });
}

TEST_F(Tracing, DepthComesBackAfterAnErrorInATracedCall) {
  show("(mapc #'trace-fun (list #'outer #'checked))");
  // The error leaves both functions before they return, so there are two entry lines and no exit
  // lines.
  expect_cases({
      {"(outer 'a)", "ERROR: Error in function CHECKED: A is not a NUMBER. "},
      {"(trace-lines)", "\" -> function OUTER: X: A\n  -> function CHECKED: X: A\""},
      {"*trace-counter*", "0"},
      {"(outer 1)", "1"},
      {"(trace-lines)",
       "\" -> function OUTER: X: 1\n  -> function CHECKED: X: 1\n  <- function CHECKED: 1\n"
       " <- function OUTER: 1\""},
  });
}

TEST_F(Tracing, TraceHookStartsEveryEvaluationAtDepthZero) {
  expect_cases({
      {"(progn (setf *trace-counter* 5) (trace-eval-hook '(+ 1 2) (lambda () (list *trace-counter* :ran))))",
       "(0 :RAN)"},
  });
}

TEST_F(Tracing, RedefiningATracedFunctionLeavesItUntraced) {
  expect_cases({
      {"(progn (trace-fun #'fact) (model::tracedp (first (model::traceablep #'fact))))", "T"},
      {"(progn (defvxfun fact (n) n) (model::tracedp (first (model::traceablep #'fact))))", "NIL"},
      {"(progn (defvxmethod surface ((r integer)) r) (surface 2))", "2"},
      {"(mapcar #'model::tracedp (model::traceablep #'surface))", "(NIL NIL)"},
  });
}

TEST_F(Tracing, CustomSwitchingThroughVxTrace) {
  // (fact 1) calls (fact 0), and push puts the newest entry first, hence 0 before 1. vx-trace
  // without a function ends the logging. The count of 4 is FACT, the two methods of SURFACE and
  // TWO-VALUES; the 5 adds nothing.
  expect_cases({
      {"(let ((log '())) (vx-trace 'fact (lambda (m names values) (declare (ignore m)) (push (list names values) log)))"
       "  (fact 1) (vx-trace 'fact) (fact 1) log)",
       "(((N) (0)) ((N) (1)))"},
      {"(length (model::traceablep (list #'fact 5 #'surface #'two-values)))", "4"},
  });
}

}  // namespace
