// The sample course's shapes library in a real VX1 course package, as a student meets it: the
// class hierarchy and AREA with its :AROUND method, tracing, the precompiler-based STEPWISE, and
// the examples file with BIND.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "model/language/course_session.h"

using namespace course_session;

namespace {

std::string read_sample(const std::string& relative) {
  std::ifstream in(std::string(VX_SAMPLE_COURSE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    open_course("VX1", 2);
    std::string library_text = read_sample("library/shapes.lisp");
    ASSERT_FALSE(library_text.empty());
    library(library_text, "#p\"/varnix/courses/2025/VX1/library/shapes.fas\"");
  }
};

TEST_F(SampleShapes, AreasThroughTheClassHierarchy) {
  expect_listener({
      {"(area (make-circle 2))", "13"},
      {"(area (make-rectangle 2 5))", "10"},
      {"(area (make-square 3))", "9"},
      {"(area (make-circle 1/2))", "1"},
      {"(make-circle \"big\")", "ERROR: Error in function MAKE-CIRCLE: \"big\" is not a NUMBER. "},
      {"(stepwise (+ (area (make-circle 2)) (area (make-square 3))))", "22"},
      {"(fact 5)", "120"},
  });
  EXPECT_EQ(host("(mapcar #'model:le-title (model:symbol-language-elements (intern \"AREA\")))"),
            "(\"Generic function AREA\" \"Method AREA :AROUND (SHAPE)\" \"Method AREA (RECTANGLE)\" "
            "\"Method AREA (CIRCLE)\")");
  EXPECT_EQ(host("(model:le-undefine (f \"AREA\"))"),
            "ERROR: Error: Cannot undefine Method AREA :AROUND (SHAPE) because it is defined in a library. ");
  // STEPWISE expands into the precompiled form, each part named once.
  EXPECT_EQ(host("(let ((form (macroexpand-1 (list (intern \"STEPWISE\") (list 'language:+ (list (intern \"FACT\") 2) 1))))) "
                 "(list (first form) (length (second form))))"),
            "(MODEL:PC-LET* 1)");
}

TEST_F(SampleShapes, RedefiningAClassKeepsItsInstancesUsable) {
  ASSERT_EQ(host("(progn (defparameter *old* (funcall (f \"MAKE-CIRCLE\") 2)) t)"), "T");
  library("(model:defvxclass circle (shape)"
          "  ((radius :initarg :radius :vx-reader radius)"
          "   (colour :initarg :colour :initform \"red\" :vx-reader colour :vx-setter set-colour)))",
          "#p\"/varnix/courses/2025/VX1/library/shapes.fas\"");
  EXPECT_EQ(host("(list (funcall (f \"AREA\") *old*) (funcall (f \"COLOUR\") *old*)"
                 "      (funcall (f \"COLOUR\") (funcall (f \"SET-COLOUR\") *old* \"blue\")))"),
            "(13 \"red\" \"blue\")");
  // A student cannot redefine the library's class: its accessors cannot be undefined.
  EXPECT_EQ(host("(handler-case (let ((model:*definition-location* '(:source :listener)))"
                 "  (eval (list 'model:defvxclass (intern \"CIRCLE\") nil nil))) (error (c) (princ-to-string c)))"),
            "\"Error: Cannot undefine Method RADIUS (CIRCLE) because it is defined in a library. \"");
  // The old setter of the radius went with the old definition; the methods of AREA stayed.
  EXPECT_EQ(host("(list (fboundp (intern \"SET-RADIUS\")) (length (clos:generic-function-methods (f \"AREA\"))))"),
            "(NIL 3)");
}

// A slot reader goes straight to where the slot lies for an up-to-date instance of the class it
// read last; anything else (a subclass, an unbound slot, an instance of a redefined class) reads
// as the object system reads it.
TEST_F(SampleShapes, SlotReadersReadWhatTheObjectSystemReads) {
  library("(model:defvxclass blob () ((size :initarg :size :vx-reader size)))"
          "(model:defvxclass big-blob (blob) ((weight :initarg :weight :initform 9 :vx-reader weight)))",
          "#p\"/varnix/courses/2025/VX1/library/shapes.fas\"");
  EXPECT_EQ(host("(let ((size (f \"SIZE\")) (blob (intern \"BLOB\")) (big (intern \"BIG-BLOB\")))"
                 "  (list (funcall size (make-instance blob :size 1)) (funcall size (make-instance blob :size 2))"
                 "        (funcall size (make-instance big :size 3)) (funcall size (make-instance blob :size 4))))"),
            "(1 2 3 4)");
  const std::regex address("0x[0-9a-f]+");
  const std::string unbound =
      std::regex_replace(host("(funcall (f \"SIZE\") (make-instance (intern \"BLOB\")))"), address, "0x@");
  EXPECT_EQ(unbound, std::regex_replace(host("(slot-value (make-instance (intern \"BLOB\")) (intern \"SIZE\"))"),
                                        address, "0x@"));
  EXPECT_EQ(unbound.rfind("ERROR: ", 0), 0u) << unbound;
  ASSERT_EQ(host("(progn (defparameter *blob* (make-instance (intern \"BLOB\") :size 5))"
                 "  (funcall (f \"SIZE\") *blob*))"),
            "5");
  // The class gains a slot before SIZE: the old instance is brought up to date on its next read.
  library("(model:defvxclass blob () ((colour :initform 7 :vx-reader colour) (size :initarg :size :vx-reader size)))",
          "#p\"/varnix/courses/2025/VX1/library/shapes.fas\"");
  EXPECT_EQ(host("(list (funcall (f \"SIZE\") *blob*) (funcall (f \"COLOUR\") *blob*)"
                 "      (funcall (f \"SIZE\") (make-instance (intern \"BLOB\") :size 6)) (funcall (f \"SIZE\") *blob*))"),
            "(5 7 6 5)");
}

TEST_F(SampleShapes, TracingTheMessageShowsEveryMethod) {
  EXPECT_EQ(listen("(trace area)"), "NIL");
  EXPECT_EQ(listen("(area (make-square 2))"), "4");
  std::string lines = host("(trace-lines)");
  // The :AROUND method, then the primary one inside it, each entered and left.
  EXPECT_EQ(lines.substr(0, 31), "\" -> function AREA: S: #<SQUARE") << lines;
  EXPECT_NE(lines.find("\n  -> function AREA: R: #<SQUARE"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n  <- function AREA: 4\n <- function AREA: 4\""), std::string::npos) << lines;
}

TEST_F(SampleShapes, TheExamplesFileAsAStudentEvaluatesIt) {
  if (host("(fboundp 'model::listener-var-value)") != "T")
    GTEST_SKIP() << "the listener variables of the evaluation are not in this build";
  std::string text = read_sample("src/shapes_examples.lisp");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(listen(text), "22");
  EXPECT_EQ(listen("c").rfind("#<CIRCLE ", 0), 0u) << listen("c");
  EXPECT_EQ(listen("(area c)"), "13");
  std::string lines = host("(trace-lines)");
  EXPECT_NE(lines.find("  -> function FACT: N: 2"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" <- function FACT: 6"), std::string::npos) << lines;
}

}  // namespace

namespace {

// Messages and slot readers as a student meets them: results, the taught messages of bad calls
// and the trace lines, kept byte for byte (instance addresses masked).
std::string masked(const std::string& text) {
  return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "0x@");
}

TEST_F(SampleShapes, MessagesAndSlotReadersErrorsAndTraces) {
  const std::vector<Case> cases = {
      {"(area (make-circle 2))", "13"},
      {"(area 5)", "ERROR: Error: Generic function AREA has no method for the argument 5. "},
      {"(area)", "ERROR: Error: Function AREA called with wrong number of arguments. Arguments: (). "},
      {"(area (make-square 2) 3)",
       "ERROR: Error: Function AREA called with wrong number of arguments. Arguments: (#<SQUARE 0x@> 3). "},
      {"(radius (make-circle 3))", "3"},
      {"(radius 5)", "ERROR: Error: Generic function RADIUS has no method for the argument 5. "},
      {"(radius (make-square 2))",
       "ERROR: Error: Generic function RADIUS has no method for the argument #<SQUARE 0x@>. "},
      {"(radius)", "ERROR: Error: Function RADIUS called with wrong number of arguments. Arguments: (). "},
      {"(radius (make-circle 3) 4)",
       "ERROR: Error: Function RADIUS called with wrong number of arguments. Arguments: (#<CIRCLE 0x@> 4). "},
      {"(area (set-radius (make-circle 1) \"wide\"))",
       "ERROR: Error in function *: Elements of (314159/100000 \"wide\" \"wide\") are not NUMBERs. "},
      {"(width (make-square 4))", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(masked(listen(c.text)), c.expected) << c.text;
  EXPECT_EQ(listen("(trace area)"), "NIL");
  EXPECT_EQ(listen("(trace radius)"), "NIL");
  EXPECT_EQ(listen("(area (make-circle 1))"), "3");
  EXPECT_EQ(masked(host("(trace-lines)")),
            "\" -> function AREA: S: #<CIRCLE 0x@>\n  -> function AREA: C: #<CIRCLE 0x@>\n"
            "   -> function RADIUS: OBJ: #<CIRCLE 0x@>\n   <- function RADIUS: 1\n"
            "   -> function RADIUS: OBJ: #<CIRCLE 0x@>\n   <- function RADIUS: 1\n"
            "  <- function AREA: 314159/100000\n <- function AREA: 3\"");
  EXPECT_EQ(listen("(area (set-radius (make-circle 1) \"wide\"))"),
            "ERROR: Error in function *: Elements of (314159/100000 \"wide\" \"wide\") are not NUMBERs. ");
  EXPECT_EQ(masked(host("(trace-lines)")),
            "\" -> function AREA: S: #<CIRCLE 0x@>\n  -> function AREA: C: #<CIRCLE 0x@>\n"
            "   -> function RADIUS: OBJ: #<CIRCLE 0x@>\n   <- function RADIUS: \\\"wide\\\"\n"
            "   -> function RADIUS: OBJ: #<CIRCLE 0x@>\n   <- function RADIUS: \\\"wide\\\"\"");
  EXPECT_EQ(listen("(untrace area)"), "NIL");
  EXPECT_EQ(listen("(untrace radius)"), "NIL");
  EXPECT_EQ(listen("(area (make-circle 1))"), "3");
  EXPECT_EQ(host("(trace-lines)"), "\"\"");
}

}  // namespace
