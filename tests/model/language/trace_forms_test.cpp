// The taught language's TRACE and UNTRACE forms in a real course: the trace lines of a recursive
// function as the listener shows them, and the depth after an error.
#include <gtest/gtest.h>

#include "model/language/course_session.h"

using namespace course_session;

namespace {

const char* kLibrary = R"lisp(
(model:defvxfun fact (n) (if (= n 0) 1 (* n (fact (- n 1)))))
(model:defvxfun checked (x) (model:vx-assert-type 'cl:number x) x)
(model:defvxfun outer (x) (checked x))
(model:defvxmethod area ((n cl:integer)) (* n n))
)lisp";

class TraceForms : public ::testing::Test {
 protected:
  void SetUp() override {
    open_course("TRACETEST", 2);
    library(kLibrary, "#p\"/c/TRACETEST/library/base.fas\"");
  }
};

TEST_F(TraceForms, TracedRecursionAsTheListenerShowsIt) {
  EXPECT_EQ(listen("(trace fact)"), "FACT");
  EXPECT_EQ(listen("(fact 3)"), "6");
  EXPECT_EQ(host("(trace-lines)"),
            "\" -> function FACT: N: 3\n"
            "  -> function FACT: N: 2\n"
            "   -> function FACT: N: 1\n"
            "    -> function FACT: N: 0\n"
            "    <- function FACT: 1\n"
            "   <- function FACT: 1\n"
            "  <- function FACT: 2\n"
            " <- function FACT: 6\"");
  EXPECT_EQ(listen("(untrace fact)"), "NIL");
  EXPECT_EQ(listen("(fact 3)"), "6");
  EXPECT_EQ(host("(trace-lines)"), "\"\"");
}

TEST_F(TraceForms, AfterAnErrorTheNextTraceStartsAtDepthZero) {
  EXPECT_EQ(listen("(trace outer) (trace checked)"), "CHECKED");
  EXPECT_EQ(listen("(outer \"a\")"), "ERROR: Error in function CHECKED: \"a\" is not a NUMBER. ");
  EXPECT_EQ(host("(trace-lines)"), "\" -> function OUTER: X: \\\"a\\\"\n  -> function CHECKED: X: \\\"a\\\"\"");
  // The depth is back at once, not only when the next evaluation's hook resets it.
  EXPECT_EQ(host("model:*trace-counter*"), "0");
  EXPECT_EQ(listen("(outer 1)"), "1");
  EXPECT_EQ(host("(trace-lines)"),
            "\" -> function OUTER: X: 1\n  -> function CHECKED: X: 1\n  <- function CHECKED: 1\n <- function OUTER: 1\"");
  // The evaluation hook starts every evaluation at depth 0 whatever was left.
  EXPECT_EQ(host("(progn (setf model:*trace-counter* 3) t)"), "T");
  EXPECT_EQ(listen("(outer 2)"), "2");
  EXPECT_EQ(host("(subseq (trace-lines) 0 24)"), "\" -> function OUTER: X: 2\"");
}

TEST_F(TraceForms, MessagesAndWhatCannotBeTraced) {
  expect_listener({
      {"(trace area)", "NIL"},
      {"(area 3)", "9"},
      {"(untrace area)", "NIL"},
      {"(trace nowhere)", "ERROR: Error: Undefined function NOWHERE. "},
  });
  EXPECT_EQ(host("(trace-lines)"), "\" -> function AREA: N: 3\n <- function AREA: 9\"");
  EXPECT_EQ(host("(mapcar #'model::tracedp (model::traceablep (f \"AREA\")))"), "(NIL)");
  // The name is not evaluated: a number is no function name.
  EXPECT_EQ(listen("(trace 5)").rfind("ERROR: ", 0), 0u);
}

}  // namespace
