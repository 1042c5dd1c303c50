// The restricted reader, through the real engine: text in, object read or exact message out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/language/lisp_cases.h"

using lisp_cases::literal;
using lisp_cases::run;

namespace {

// Tests run against a course named VXR that is built from the shared minimal class and not loaded
// as a real course. A reader result arrives as the printed values of the call, or as the class and
// report of the condition that ended it.
class RestrictedReader : public ::testing::Test {
 protected:
  // The first form defines the class and functions the second one uses. DEFPARAMETER and not
  // DEFVAR is needed: DEFVAR would keep the course of an earlier test in the same process, whereas
  // here each test starts with a new one. The course gets its packages before it becomes the
  // current course.
  void SetUp() override {
    ASSERT_EQ(run(lisp_cases::kTestCourse), "T");
    ASSERT_EQ(run("(progn (defparameter *course* (make-test-course \"VXR\"))"
                  "  (model::make-course-packages *course*)"
                  "  (setf model::*current-course* *course*) t)"),
              "T");
  }
  // VX-READ-FROM-STRING in the course package with the course's readtable.
  static std::string read(const std::string& text, const std::string& options = "") {
    // The text goes through two readers: the host reads the form, with quotes and backslashes
    // escaped by literal(), and the reader under test then gets the exact text. The options are
    // pasted in unescaped as keyword arguments. Both returned values are printed, so "A 1" means
    // the symbol A and position 1.
    return run("(in-course *course* (lambda () (model::vx-read-from-string " + literal(text) + " " +
               options + ")))");
  }
};

struct ReadCase {
  const char* text;
  const char* expected;
};

TEST_F(RestrictedReader, ReadsOneExpressionOrRefusesWithTheExactMessage) {
  // The number after an object is the position just behind it, counted in characters: comments
  // before it count, those after it do not. So "; don't\nx" gives 9, while "a ; note" gives 1. The
  // accented list gives 18, the number of its characters and not of its UTF-8 bytes. Unfinished or
  // surplus text is a SIMPLE-ERROR quoting the whole text, even if blank; a refused character is a
  // VX-SIMPLE-ERROR naming the character or combination, with its numeric argument and letter case
  // kept.
  const std::vector<ReadCase> cases = {
      // whole text and junk
      {"(a b", "SIMPLE-ERROR: Not a symbolic expression: (a b. "},
      {"", "SIMPLE-ERROR: Not a symbolic expression: . "},
      {"   ", "SIMPLE-ERROR: Not a symbolic expression:    . "},
      {"a b", "SIMPLE-ERROR: Not a symbolic expression: a b. "},
      {"a (b", "SIMPLE-ERROR: Not a symbolic expression: a (b. "},
      {"a ; note", "A 1"},
      {"a #| block |#  ", "A 1"},
      {"(f (g x))\n", "(F (G X)) 9"},
      // refused characters, also after the expression (reported as themselves, not as junk)
      {"a 'b", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: ' ). "},
      {"'a", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: ' ). "},
      {"(a ,b)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: , ). "},
      {"`a", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: ` ). "},
      {"foo:bar", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: : ). "},
      {":key", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: : ). "},
      {"a\\b", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: \\ ). "},
      {"|a b|", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character: | ). "},
      // refused dispatch combinations, with and without a numeric argument
      {"#'car", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #'). "},
      {"#2=(x)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #2=). "},
      {"#1#", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #1#). "},
      {"#+x a", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #+). "},
      {"#-x a", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #-). "},
      {"#.(f)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #.). "},
      {"#:g", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #:). "},
      {"#p\"x\"", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #p). "},
      {"#S(a)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #S). "},
      {"#\\a", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #\\). "},
      {"#3P\"x\"", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #3P). "},
      // the host's own "#" extensions (compiled code, random states) are refused as well
      {"#Y(x)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #Y). "},
      {"#$1", "VX-SIMPLE-ERROR: Error: Not a symbolic expression (illegal character combination: #$). "},
      // what keeps the standard syntax
      {"\"it's a, b: `c` \\\"q\\\"\"", "\"it's a, b: `c` \\\"q\\\"\" 22"},
      {"; don't\nx", "X 9"},
      {"#(1 2) #| c |#", "#(1 2) 6"},
      {"#*101", "#*101 5"},
      {"(#b101 #o17 #x1F #3r12)", "(5 15 31 5) 23"},
      {"#c(1 2)", "#C(1 2) 7"},
      {"#2A((1 2) (3 4))", "#2A((1 2) (3 4)) 16"},
      {"(a . b)", "(A . B) 7"},
      {"(nil t)", "(NIL T) 7"},
      {"(příliš žluťoučký)", "(PŘÍLIŠ ŽLUŤOUČKÝ) 18"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read(c.text), c.expected) << "text: " << c.text;
}

TEST_F(RestrictedReader, OptionsChooseWhatIncompleteInputAndJunkDo) {
  // The limit hides the b, so it is not junk.
  EXPECT_EQ(read("a b", ":end 1"), "A 1");
  // Positions count from the beginning of the string, not from :start: the closing parenthesis is
  // at index 7, so the answer is 8.
  EXPECT_EQ(read("xx (a b) yy", ":start 2 :end 8"), "(A B) 8");
  // The caller's value comes back alone, without a position.
  EXPECT_EQ(read("(a", ":eof-error-p nil :eof-value 42"), "42");
  // The position lets a caller go on reading from where the first expression ended.
  EXPECT_EQ(read("a b", ":junk-error-p nil"), "A 1");
  // The condition class for unfinished input can be chosen by the caller; the arguments for making
  // it are given separately.
  EXPECT_EQ(read("(a", ":eof-error-type 'model::incomplete-expression :eof-error-args nil"),
            "INCOMPLETE-EXPRESSION: Error: Incomplete expression. ");
}

TEST_F(RestrictedReader, NilAndTAreTheHostsOwnInTheCoursePackage) {
  // EQ is needed because a symbol named NIL that belonged to the course would print just the same
  // and yet count as true in a condition. The printed text is made inside the course package, so
  // it also shows that no package prefix appears there.
  EXPECT_EQ(run("(in-course *course* (lambda () (let ((x (model::vx-read-from-string \"(nil t)\")))"
                "  (list (eq (first x) 'cl:nil) (eq (second x) 'cl:t) (prin1-to-string x)))))"),
            "(T T \"(NIL T)\")");
}

// Each outcome has its own marker, so the test can tell which of the caller's values was used.
// Blank or comment text ends before any expression has begun and gives :EOF with the end of the
// text as position, 18 for the comment. "(a" ends inside an expression and gives :MIDDLE. A third
// value, the condition, comes with :MIDDLE and :ERROR but not with :EOF.
TEST_F(RestrictedReader, TryReadNeverSignalsAndReportsThroughTheCallersValues) {
  const std::vector<ReadCase> cases = {
      {"(a b) c", "((A B) 5)"},
      {"abc def", "(ABC 3)"},
      {"   ", "(:EOF 3)"},
      {"  ; only a comment", "(:EOF 18)"},
      {"(a", "(:MIDDLE :MIDDLE-POS END-OF-FILE)"},
      {")", "(:ERROR :ERROR-POS SI::SIMPLE-READER-ERROR)"},
      {"'a", "(:ERROR :ERROR-POS MODEL::VX-SIMPLE-ERROR)"},
  };
  for (const ReadCase& c : cases) {
    // The condition is shown by its type, since printing the object itself would give text that
    // cannot be compared reliably. On success the third value is NIL and the list has two
    // elements.
    EXPECT_EQ(run("(let ((*readtable* model::*minimal-readtable*))"
                  "  (multiple-value-bind (a b c) (model::try-read-from-string " +
                  literal(c.text) +
                  "      :error-value :error :error-pos :error-pos :eof-value :eof"
                  "      :in-the-middle-value :middle :in-the-middle-pos :middle-pos)"
                  "    (prin1-to-string (if c (list a b (type-of c)) (list a b)))))"),
              c.expected)
        << c.text;
  }
}

TEST_F(RestrictedReader, SingleSymbolTextAndTerminatingCharacters) {
  // The left and right fields hold Lisp source for a character object or nil, and are pasted into
  // the call as they are, unlike the text, which is escaped first.
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    const char* expected;
  };
  // The neighbours decide whether the text stands alone as a token: a parenthesis or a space ends
  // it, while an x or a letter a touching it would make it part of a longer name. With nil there
  // is no neighbour to object. Numbers, strings, surrounding blanks and refused characters fail,
  // while NIL counts as a symbol like any other.
  const std::vector<Case> cases = {
      {"foo", "#\\(", "#\\Space", "T"}, {"foo", "nil", "#\\x", "NIL"}, {"foo", "#\\a", "nil", "NIL"},
      {" foo", "nil", "nil", "NIL"},    {"12", "nil", "nil", "NIL"},   {"\"s\"", "nil", "nil", "NIL"},
      {"nil", "nil", "nil", "T"},       {"a b", "nil", "nil", "NIL"},  {"'a", "nil", "nil", "NIL"},
      {"Foo", "#\\'", "#\\)", "T"},     {"žába", "nil", "nil", "T"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string("(let ((*readtable* model::*minimal-readtable*))"
                              "  (prin1-to-string (not (null (model::single-symbol-string-p ")
                  + literal(c.text) + " " + c.left + " " + c.right + ")))))"),
              c.expected)
        << c.text;
  }
  // The thirteen characters up to the vertical bar end a token and the last four do not. The
  // colon, backslash and bar do so because this readtable refuses them; in the standard syntax
  // they can be part of a name. The sharp sign begins a combination at the start of a token but
  // does not end one.
  EXPECT_EQ(run("(let ((rt model::*minimal-readtable*))"
                "  (mapcar (lambda (c) (if (model::token-terminating-char-p c rt) 1 0))"
                "          (list #\\Space #\\Tab #\\Newline #\\( #\\) #\\\" #\\; #\\' #\\, #\\` #\\:"
                "                #\\\\ #\\| #\\# #\\a #\\- #\\ž)))"),
            "(1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0)");
  // In the standard syntax the colon is a constituent.
  EXPECT_EQ(run("(if (model::token-terminating-char-p #\\: (copy-readtable nil)) 1 0)"), "0");
}

TEST_F(RestrictedReader, TextSymbolInternsNothing) {
  // The count is taken before the lookup, which LET* guarantees by binding in order. An unknown
  // name still yields a symbol, in capitals but with no home package, so merely looking at a text
  // does not add names to the course.
  EXPECT_EQ(run("(let* ((p (model::course-package *course*)) (before (length (model::course-symbols *course*)))"
                "       (s (model::text-symbol \"ghost\" p)))"
                "  (list (symbol-name s) (symbol-package s) (= before (length (model::course-symbols *course*)))))"),
            "(\"GHOST\" NIL T)");
  // A name that already exists gives the very symbol of the package, found although the text is in
  // lower case.
  EXPECT_EQ(run("(let* ((p (model::course-package *course*)) (mine (intern \"CAR-LIKE\" p)))"
                "  (list (eq mine (model::text-symbol \"car-like\" p)) (eq 'cl:nil (model::text-symbol \"nil\" p))))"),
            "(T T)");
}

TEST_F(RestrictedReader, TemporaryPackagesAreDeletedOnEveryExit) {
  // The calls leave their temporary package by normal return, by an error and by THROW, and the
  // number of packages must be the same afterwards; each package left behind would raise the
  // result by one. IGNORE-ERRORS keeps an expected error from ending the form before the count.
  // STR-EXPR-INTERVALS has no such guard, so it must get through a refused character and an
  // unclosed list without signalling.
  EXPECT_EQ(run("(let ((before (length (list-all-packages))))"
                "  (let ((*readtable* model::*minimal-readtable*))"
                "    (ignore-errors (model::vx-read-from-string \"a 'b\"))"
                "    (ignore-errors (model::vx-read-from-string \"a (b\"))"
                "    (model::single-symbol-string-p \"foo\" nil nil)"
                "    (catch 'out (model::with-temp-package (throw 'out 1)))"
                "    (ignore-errors (model::with-temp-package (error \"x\")))"
                "    (model::str-expr-intervals \"(a) 'b (c\")"
                "    (ignore-errors (model::expr-at-pos \"'a\" 0)))"
                "  (- (length (list-all-packages)) before))"),
            "0");
}

}  // namespace
