// Expression intervals through the real engine: positions are character positions of the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/language/interval_scanner.h"
#include "model/language/lisp_cases.h"

using lisp_cases::literal;
using lisp_cases::run;

namespace {

// SetUp makes a new course VXI for each test and in_course runs Lisp code inside it. Tests that
// only measure text call run directly and bind the minimal readtable themselves.
class Intervals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(lisp_cases::kTestCourse), "T");
    // DEFPARAMETER assigns on every run, where DEFVAR would keep the course of the first test. The
    // closing t keeps the course object out of the compared result.
    ASSERT_EQ(run("(progn (defparameter *course* (make-test-course \"VXI\"))"
                  "  (model::make-course-packages *course*)"
                  "  (setf model::*current-course* *course*) t)"),
              "T");
  }
  // The body is spliced into a lambda, so it may hold several forms; the values of the last one
  // are what the caller compares.
  static std::string in_course(const std::string& body) {
    return run("(in-course *course* (lambda () " + body + "))");
  }
};

// The tables use the position differently: a cursor position for expr-at-pos, an unused 0 for line
// intervals, and -1 in the operator table for "pass no position".
struct Case {
  const char* text;
  int position;
  const char* expected;
};

TEST_F(Intervals, ExpressionAtPosition) {
  // Pairs are (start . end) with the end just after the last character, and a cursor touching the
  // end still counts: 5 finds "(a b)" but 6, past the space, does not. In "(a)\n\n(b)" the lists
  // cover 0 to 3 and 5 to 8, so 4 touches neither. A cursor in a nested list yields the whole
  // top-level expression, as 17 does in the defun.
  const std::vector<Case> cases = {
      {"(a b)", 0, "(A B) (0 . 5)"},
      {"(a b)", 3, "(A B) (0 . 5)"},
      {"(a b)", 5, "(A B) (0 . 5)"},
      {"(a b) ", 6, "NO-EXPRESSION: Error: No expression in this position. "},
      {"(defun f (x)\n  (+ x 1))", 2, "(DEFUN F (X) (+ X 1)) (0 . 23)"},
      {"(defun f (x)\n  (+ x 1))", 17, "(DEFUN F (X) (+ X 1)) (0 . 23)"},
      {"(defun f (x)\n  (+ x 1))", 23, "(DEFUN F (X) (+ X 1)) (0 . 23)"},
      {"(a)\n\n(b)", 4, "NO-EXPRESSION: Error: No expression in this position. "},
      {"(a)\n; note\n(b)", 6, "NO-EXPRESSION: Error: No expression in this position. "},
      {"(a)\n; note\n(b)", 12, "(B) (11 . 14)"},
      {"(a b", 4, "INCOMPLETE-EXPRESSION: Error: Incomplete expression. "},
      {"'a", 1, "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: ' ). "},
      // the nearest unreadable expression left of the position wins
      {"(a)\n'b\n(c", 9, "INCOMPLETE-EXPRESSION: Error: Incomplete expression. "},
      {"(a)\n(c\n'b", 9, "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: ' ). "},
      // strings and character syntax that look like lists are not lists
      {"(f \")(\" 1)\n(g)", 3, "(F \")(\" 1) (0 . 10)"},
      {"(f \")(\" 1)\n(g)", 13, "(G) (11 . 14)"},
      {"(f #| ) |# 1)", 5, "(F 1) (0 . 13)"},
      {"(f ; )\n 1)", 9, "(F 1) (0 . 10)"},
      // a character literal is refused syntax; the expression after it is still found
      {"(f #\\( 1)\n(g)", 2,
       "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #\\). "},
      {"(f #\\( 1)\n(g)", 12, "(G) (10 . 13)"},
      // Czech text: positions count characters, not bytes
      {"(žluťoučký kůň)\n(úpěl)", 16, "(ÚPĚL) (16 . 22)"},
      {"(žluťoučký kůň)\n(úpěl)", 15, "(ŽLUŤOUČKÝ KŮŇ) (0 . 15)"},
  };
  for (const Case& c : cases) {
    // Several texts contain quotes and backslashes, so they pass through literal before being
    // spliced into Lisp source.
    EXPECT_EQ(in_course("(multiple-value-bind (e pair) (model::expr-at-pos " + literal(c.text) + " " +
                        std::to_string(c.position) + ") (values e pair))"),
              c.expected)
        << c.text << " @" << c.position;
  }
}

TEST_F(Intervals, TopLevelExpressionIntervalsForEvaluatingAWholeText) {
  struct TextCase {
    const char* text;
    const char* expected;
  };
  // Blanks before an expression on its line belong to its interval, but line ends and comments do
  // not: in "(a) (b)" the second starts at 3, and in the third case at 14, the start of its
  // indented line. The first unreadable expression ends the list, so (c) after 'b is not reported.
  const std::vector<TextCase> cases = {
      {"(a) (b)", "((0 . 3) (3 . 7))"},
      {"; note\n(a)", "((7 . 10))"},
      {"(a)\n\n  ; two\n\n  (b)  ; after\n", "((0 . 3) (14 . 19))"},
      {"(a) (b", "((0 . 3) (3 :IN-THE-MIDDLE-ERROR NIL))"},
      {"; only\n#| comments |#\n  ", "NIL"},
      {"(a) 'b (c)", "((0 . 3) (3 :OTHER-ERROR MODEL::VX-SIMPLE-ERROR))"},
      {"\"a ; b\" (c \"(\")", "((0 . 7) (7 . 15))"},
      {"(ř)\n(ž \"č\")", "((0 . 3) (4 . 11))"},
  };
  for (const TextCase& c : cases) {
    // A readable expression is a dotted pair, an error a proper list of start, kind and condition;
    // CONSP of the CDR tells them apart. The condition is replaced by its type, since an object
    // would not print predictably.
    EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*))"
                  "  (prin1-to-string (mapcar (lambda (x) (if (consp (cdr x))"
                  "                                         (list (first x) (second x) (and (third x) (type-of (third x))))"
                  "                                         x))"
                  "                           (model::top-level-expression-intervals " +
                  literal(c.text) + "))))"),
              c.expected)
        << c.text;
  }
}

TEST_F(Intervals, LineIntervalsAndTheOperatorBeingTyped) {
  // Nested expressions are listed too, ordered by start. Unfinished lists get ends beyond the
  // text: "(f (g x" has 7 characters, yet the inner list ends at 10 and the outer at 13, so the
  // inner one still lies within the outer.
  const std::vector<Case> lines = {
      {"(f (g x))", 0, "((0 . 9) (1 . 2) (3 . 8) (4 . 5) (6 . 7))"},
      {"(f (g x", 0, "((0 . 13) (1 . 2) (3 . 10) (4 . 5) (6 . 7))"},
      {"", 0, "NIL"},
      // a read that starts inside a string sees its text as code: a string's closing quote
      // starts an unfinished string
      {"(f \"a b\")", 0, "((0 . 9) (1 . 2) (3 . 8) (4 . 5) (6 . 7) (7 . 10))"},
  };
  for (const Case& c : lines) {
    EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*)) (prin1-to-string (model::line-expr-intervals " +
                  literal(c.text) + ")))"),
              c.expected)
        << c.text;
  }
  // With the cursor at 7, the innermost open list starts at 3, so its operator g is at 4. In the
  // two-line text below, the second line starts at 3, its inner list at 8 and g at 9.
  EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*))"
                "  (model::innermost-compound-expr-operator-pos \"(f (g x\" 7))"),
            "4");
  // The line before the cursor's line is not looked at; positions are in the whole text.
  EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*))"
                "  (model::innermost-compound-expr-operator-pos (format nil \"(a~%(řeč (g x\") 11))"),
            "9");
  // The second value is T when an operator was found. A closed list no longer encloses the cursor,
  // so after "(car x) " the answer is LIST. In the last row position 6 lies just behind the inner
  // parenthesis, before its operator, and the answer is still CAR.
  const std::vector<Case> operators = {
      {"(list 1 (car ", -1, "CAR T"},
      {"(list 1 (car x) ", -1, "LIST T"},
      {"(1 ", -1, "NIL NIL"},
      {"(no-such-operator-here 1 ", -1, "NIL NIL"},
      // a refused character makes the enclosing list unreadable, so it encloses nothing
      {"(list 'x ", -1, "NIL NIL"},
      {"(car (list 1) ", 6, "CAR T"},
  };
  for (const Case& c : operators) {
    // A negative position leaves the argument out, so those rows also cover the function's
    // default.
    std::string position = c.position < 0 ? "" : " " + std::to_string(c.position);
    // CL-USER is bound so that CAR and LIST are read as the standard operators and print without a
    // package prefix.
    EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*) (*package* (find-package \"CL-USER\")))"
                  "  (format nil \"~{~s~^ ~}\" (multiple-value-list (model::nearest-operator " +
                  literal(c.text) + position + "))))"),
              c.expected)
        << c.text;
  }
}

TEST_F(Intervals, LocatingInternsNothingInTheCoursePackage) {
  // The Lisp reader normally interns each symbol it meets, so locating could fill the course with
  // half-typed names. Each call has names of its own; with shared names, a symbol interned by one
  // call could not be traced to it.
  EXPECT_EQ(in_course("(let ((before (length (model::course-symbols *course*))))"
                      "  (model::str-top-level-expr-intervals \"(unseen-a unseen-b)\")"
                      "  (model::top-level-expression-intervals \"(unseen-c) (unseen-d\")"
                      "  (model::line-expr-intervals \"(unseen-e\")"
                      "  (model::nearest-operator \"(unseen-f \")"
                      "  (= before (length (model::course-symbols *course*))))"),
            "T");
}

// The scanner answers for the minimal syntax; any other syntax is read from every start. Both
// must find the same entries for every start and every kind of step.
TEST_F(Intervals, ScannerAgreesWithTheReaderFromEveryStart) {
  // Without the scanner both sides of the comparison would go through the reader and agree
  // trivially, so the test stops here if it is absent.
  ASSERT_EQ(run("(fboundp 'model::%host-scan-intervals)"), "T");  // the scanner is in use
  // A course's own copy of the minimal syntax is scanned too; the standard syntax is not.
  ASSERT_EQ(run("(list (model::%minimal-syntax-p (model::course-readtable *course*))"
                "      (model::%minimal-syntax-p (copy-readtable nil)))"),
            "(T NIL)");
  const std::vector<std::string> texts = {
      "(defun f (x)\n  (+ x 1))\n\n; comment (a\n(g \"str (\" #\\a)\n",
      "(a . b) (c . ) (. d) (e . f g) #(1 2) #(1 . 2)",
      "#| outer #| inner |# still |#\n(x)\n#| open\n(y)",
      "1/0 (a 1/2) ... .5 -. +3 1e5 #x1G #b102 #3r12 #c(1 2) #2A((1) (2))",
      "\"esc \\\" (\" x\n\"open ( string\n(z)",
      ")(a))\n(b #'c)\n'q\n(d `e)\n(f ,g)\n(h :k)\n|sym|",
      "(příliš\n  (žluťoučký \"kůň\")\n  úpěl) ; ďábelské\nódy",
      "#<x> #) # #\n(a #Y1)\n(b #5(1 2))",
      "(a ; c\n b) ; x\n  \n(c\n",
      "(1e999 2.5e3 -1.5d300 12345678901234567890123e2 1e-5 +.5 1.2.3 1/2/3 -)\n(x 1e)",
      "(f #c(1 2) #x #2a #*10 #*12 #3r #b)\n#\n(a)",
      "((((((((((a))))))))))\n  (b . (c . (d)))\n(e . f . g)",
  };
  for (const std::string& text : texts) {
    for (const char* step : {":line", ":expression", ":character"}) {
      // The second readtable differs from the minimal one only by a macro character for "!", which
      // is enough to send it to the reader. No text may therefore contain "!". Entries are sorted
      // by start so that order does not matter, and conditions are reduced to their types because
      // two separate error objects would never be EQUAL.
      std::string form =
          "(flet ((entries (rt) (let ((*readtable* rt))"
          "  (mapcar (lambda (e) (if (integerp (second e)) (subseq e 0 2)"
          "                          (list (first e) (second e) (and (third e) (type-of (third e))))))"
          "          (sort (model::str-expr-intervals " + literal(text) + " :step-by " + step +
          ") #'< :key #'first)))))"
          "  (let ((other (copy-readtable model::*minimal-readtable*)))"
          "    (set-macro-character #\\! (lambda (s c) (declare (ignore s c)) :bang) nil other)"
          "    (let ((fast (entries model::*minimal-readtable*)) (slow (entries other)))"
          "      (if (equal fast slow) \"same\" (prin1-to-string (list :fast fast :slow slow))))))";
      EXPECT_EQ(run(form), "same") << text << " step " << step;
    }
  }
}

// A plain TEST, since decode_utf8 is ordinary C++ and needs neither the engine nor a course.
TEST(Utf8, DecodesCharactersAndReplacesBrokenBytes) {
  // Sequences of one, two, three and four bytes: ten bytes become four characters.
  EXPECT_EQ(language::decode_utf8("a\xc5\xbe\xe2\x82\xac\xf0\x9f\x98\x80"), U"až€😀");
  EXPECT_EQ(language::decode_utf8("a\xc5"), U"a\uFFFD");
  // A cut-off sequence gives one replacement for each of its bytes, two here, and the parenthesis
  // after it is kept, so a broken character cannot hide the end of a list.
  EXPECT_EQ(language::decode_utf8("\xff(x\xe2\x82)"), U"\uFFFD(x\uFFFD\uFFFD)");
}

}  // namespace
