// Taught-language conditions and the translation of the host's conditions: expression in, the
// exact student-facing message out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/language/lisp_cases.h"

using lisp_cases::run;

namespace {

// Each test passes Lisp source text to run and compares the printed result as an exact string. The
// fixture builds the course VXC, makes it the current course and defines the Lisp function
// TRANSLATED, which evaluates one form under translating-conditions and returns the type and
// report of the taught-language condition that arrives. A serious condition of another kind comes
// back marked UNTRANSLATED, so a gap in the translation shows up as a mismatch. Tables of Case
// drive the message tests, while the others call run directly to inspect a condition, a handler, a
// print setting or a thread.
class Conditions : public ::testing::Test {
 protected:
  // Runs before each test. When an ASSERT fails here, gtest skips the test body, so no test works
  // against a half-made course.
  void SetUp() override {
    ASSERT_EQ(run(lisp_cases::kTestCourse), "T");
    // The course packages have to exist before a test's text is read, because the reader cannot
    // resolve a vxc:: prefix without the package. In TRANSLATED the report is formatted inside
    // with-course-package, which is why VXC::UNSET appears as UNSET, and *print-pretty* is NIL so
    // that long messages are not broken into lines. The vx-condition clause comes before the
    // serious-condition clause, since handler-case takes the first clause that matches.
    ASSERT_EQ(run("(progn (defparameter *course* (make-test-course \"VXC\"))"
                  "  (model::make-course-packages *course*)"
                  "  (setf model::*current-course* *course*)"
                  // Evaluates a form under translation; reports the condition that arrives,
                  // written in the course package.
                  "  (defun translated (form)"
                  "    (let ((*print-pretty* nil)) (handler-case (model::translating-conditions (eval form))"
                  "      (model::vx-condition (c) (model::with-course-package *course*"
                  "                                 (format nil \"~a: ~a\" (type-of c) c)))"
                  "      (serious-condition (c) (format nil \"UNTRANSLATED ~a\" (type-of c))))))"
                  "  t)"),
              "T");
  }
};

struct Case {
  // Must be exactly one readable form: it is spliced in after a quote, and a second form would
  // become an extra argument to TRANSLATED, which takes one.
  const char* form;
  // The whole result, starting with the condition's type name. The comparison is exact, so the
  // space that ends many reports counts.
  const char* expected;
};

// Two kinds of names matter here. MISSING is interned in VXC but has no definition, so calling it
// gives a message with its name, whereas the undefined CL-USER function gives only the
// internal-error text. LOCAL-FN is a plain DEFUN, so a wrong call to it is reported with its
// arguments (1 2) and parameters (X) but without its name.
TEST_F(Conditions, HostConditionsBecomeMessagesForStudents) {
  // Student code names course symbols: VXC::F is the course's own function name.
  ASSERT_EQ(run("(progn (defun vxc::local-fn (vxc::x) vxc::x)"
                "       (intern \"MISSING\" \"VXC\") t)"),
            "T");
  // The operands come from the call that failed, not from the outer ones: in (+ 1 (* 2 (/ 7 0)))
  // the message shows (7 0). For the 2 by 3 array, subscript 1 fits dimension 0 and 7 does not fit
  // dimension 1, so dimension 1 is named. A negative subscript gets a wording of its own instead
  // of the one about exceeding the limit.
  const std::vector<Case> cases = {
      {"(/ 10 0)", "VX-SIMPLE-ERROR: Error: Division by zero with argument (10 0). "},
      {"(+ 1 (* 2 (/ 7 0)))", "VX-SIMPLE-ERROR: Error: Division by zero with argument (7 0). "},
      // the host gives no operands for a float or FLOOR division
      {"(floor 7 0)", "VX-SIMPLE-ERROR: Error: Division by zero with argument NIL. "},
      {"(error 'floating-point-overflow :operation '* :operands '(1e30 1e30))",
       "VX-SIMPLE-ERROR: Error: Arithmetic error. "},
      {"(symbol-value 'vxc::unset)", "VX-SIMPLE-ERROR: Error: Unbound variable UNSET. "},
      {"(funcall 'vxc::missing 1 2)", "VX-SIMPLE-ERROR: Error: Undefined function MISSING. "},
      {"(car 1)", "VX-SIMPLE-ERROR: Error: 1 is not a CONS. "},
      {"(aref (vector 1 2 3) 5)",
       "VX-SIMPLE-ERROR: Error: The subscript 5 exceeds the limit for the dimension 0 of the array #(1 2 3). "},
      {"(aref (make-array '(2 3) :initial-element 0) 1 7)",
       "VX-SIMPLE-ERROR: Error: The subscript 7 exceeds the limit for the dimension 1 of the array #2A((0 0 0) (0 0 0)). "},
      {"(aref (vector 1 2 3) -1)",
       "VX-SIMPLE-ERROR: Error: -1 is an illegal subscript for dimension 0 of array #(1 2 3). "},
      {"(funcall 3 1)", "VX-SIMPLE-ERROR: Error: 3 is not a function"},
      {"(destructuring-bind (a b) '(1 2 3) (list a b))",
       "VX-SIMPLE-ERROR: Error: Wrong number of arguments in expression (1 2 3). "},
      {"(let ((1 2)) 1)", "VX-SIMPLE-ERROR: Error: Wrong syntax for evaluation process. "},
      {"(read-from-string \"(a\")", "VX-SIMPLE-ERROR: Error: Incomplete expression."},
      {"(read-from-string \")\")", "VX-SIMPLE-ERROR: Error: Not a symbolic expression. "},
      // the course's own reader says the same of an unfinished text, and names trailing junk
      {"(model::course-read \"(a\" *course*)", "VX-SIMPLE-ERROR: Error: Incomplete expression."},
      {"(model::course-read \"a b\" *course*)", "VX-SIMPLE-ERROR: Error: Not a symbolic expression: a b. "},
      {"(vxc::local-fn 1 2)",
       "VX-SIMPLE-ERROR: Error: A local function called with wrong arguments (1 2) which is not compatible with parameters (X). If you do not see such a function, send Bug Report. "},
      {"(method-combination-error \"bad ~a\" 1)",
       "VX-SIMPLE-ERROR: Error: Method-combination error:\n\"bad 1\""},
      // what the program does not know is an internal error
      {"(error \"some internal ~a\" 1)",
       "VX-INTERNAL-FUNCTION-ERROR: Error: An internal function failed. To get a better message next time or get rid of this error completely, send a bug report. "},
      {"(funcall 'cl-user::not-a-course-function)",
       "VX-INTERNAL-FUNCTION-ERROR: Error: An internal function failed. To get a better message next time or get rid of this error completely, send a bug report. "},
      // taught-language conditions pass unchanged
      {"(model::vx-error \"Own ~a. \" 1)", "VX-SIMPLE-ERROR: Error: Own 1. "},
      {"(model::language-error \"Language ~a not found in course. \" \"Prolog\")",
       "COURSE-LANGUAGE-ERROR: Error: Language Prolog not found in course. "},
  };
  // The quote delays evaluation until EVAL runs inside translating-conditions; an unquoted form
  // would signal while the argument is computed, before the handlers are in place. EXPECT_EQ lets
  // the remaining rows run after a mismatch, and the form is printed to tell which row it was.
  for (const Case& c : cases) EXPECT_EQ(run(std::string("(translated '") + c.form + ")"), c.expected) << c.form;
}

TEST_F(Conditions, WrongArgumentsToATaughtLanguageFunctionNameIt) {
  // Taught-language functions are generic functions of class VX-FUNCTION; a plain one stands in
  // where the definition forms are not part of the build.
  ASSERT_EQ(run("(progn"
                "  (unless (find-class 'model::vx-function nil)"
                "    (defclass model::vx-function (standard-generic-function) ()"
                "      (:metaclass clos:funcallable-standard-class)))"
                "  (defgeneric vxc::area (vxc::shape) (:generic-function-class model::vx-function))"
                "  (defmethod vxc::area ((vxc::shape integer)) vxc::shape)"
                "  (defgeneric vxc::scaled (&key vxc::by) (:generic-function-class model::vx-function))"
                "  (defmethod vxc::scaled (&key vxc::by) vxc::by)"
                "  t)"),
            "T");
  // AREA takes one argument, so both zero and two are count errors, and an empty argument list is
  // shown as (). In (vxc::scaled :by) the keyword has no value; that is reported as wrong
  // arguments, with the function object printed rather than its bare name.
  const std::vector<Case> cases = {
      {"(vxc::area)",
       "VX-SIMPLE-ERROR: Error: Function AREA called with wrong number of arguments. Arguments: (). "},
      {"(vxc::area 1 2)",
       "VX-SIMPLE-ERROR: Error: Function AREA called with wrong number of arguments. Arguments: (1 2). "},
      // the kind text of the function and the function itself
      {"(vxc::scaled :by)", "VX-SIMPLE-ERROR: Error: Wrong arguments for Function #<VX-FUNCTION SCALED>. "},
  };
  for (const Case& c : cases) EXPECT_EQ(run(std::string("(translated '") + c.form + ")"), c.expected) << c.form;
}

TEST_F(Conditions, TranslationKeepsTheOriginalAndWarningsPass) {
  // The handler catches the translated vx-simple-error, yet the type read back is that of the
  // host's condition, so the translated condition has to carry the original with it.
  EXPECT_EQ(run("(handler-case (model::translating-conditions (/ 1 0))"
                "  (model::vx-simple-error (c) (type-of (model::vx-condition-original-condition c))))"),
            "DIVISION-BY-ZERO");
  // The handler sits outside translating-conditions and records the type that reaches it: a
  // translated warning would give another name, and one that never arrived would leave NIL.
  // muffle-warning makes WARN return, so the LET goes on to yield SEEN.
  EXPECT_EQ(run("(let ((seen nil))"
                "  (handler-bind ((warning (lambda (w) (setf seen (type-of w)) (muffle-warning w))))"
                "    (model::translating-conditions (warn \"plain\")))"
                "  seen)"),
            "SIMPLE-WARNING");
}

// Binding *vx-call-stack* by hand stands for calls in progress, innermost first: (F G) is reported
// as function F. An entry that is itself a list is reported as a method with its parameter
// classes. With nothing bound, the report has no "in" part. In the print-settings check, 255 comes
// out as FF in base 16, and PROG1 puts the settings back after the text has been made.
TEST_F(Conditions, ReportsNameTheInnermostCallOfTheTaughtLanguage) {
  const std::vector<Case> cases = {
      {"(let ((model::*vx-call-stack* '(vxc::f vxc::g))) (model::vx-error \"Bad ~s. \" 1))",
       "VX-SIMPLE-ERROR: Error in function F: Bad 1. "},
      {"(let ((model::*vx-call-stack* '((vxc::area (vxc::circle)) vxc::g))) (model::vx-error \"Bad. \"))",
       "VX-SIMPLE-ERROR: Error in method (AREA (CIRCLE)): Bad. "},
      {"(let ((model::*vx-call-stack* '(vxc::f))) (error 'model::no-expression))",
       "NO-EXPRESSION: Error in function F: No expression in this position. "},
      {"(error 'model::incomplete-expression)", "INCOMPLETE-EXPRESSION: Error: Incomplete expression. "},
  };
  for (const Case& c : cases) EXPECT_EQ(run(std::string("(translated '") + c.form + ")"), c.expected) << c.form;
  // Warnings of the taught language.
  EXPECT_EQ(run("(handler-case (model::vx-warn \"Careful with ~a. \" 3)"
                "  (model::vx-warning (w) (list (not (null (typep w 'utils::user-warning))) (princ-to-string w))))"),
            "(T \"Warning: Careful with 3. \")");
  // The course's print settings are in effect in reports; escaping gives the object notation.
  EXPECT_EQ(run("(progn (model::set-course-print-variables *course* '(*print-base*) '(16))"
                "  (prog1 (princ-to-string (make-condition 'model::vx-simple-error"
                "                            :format-control \"Value ~a. \" :format-arguments '(255)))"
                "         (model::set-course-print-variables *course* nil nil)))"),
            "Error: Value FF. ");
  // prin1 escapes where princ does not, and that selects the object notation over the report. Only
  // the first two characters are compared, so the rest of the notation is free to vary.
  EXPECT_EQ(run("(subseq (prin1-to-string (make-condition 'model::vx-simple-error :format-control \"x\")) 0 2)"),
            "#<");
}

TEST_F(Conditions, DefinitionLocationGivesThePathnameOfASourceSummary) {
  // Each location is bound only while its condition is made and is gone again when
  // format-src-conditions runs, so the condition must record it at creation. The report keeps the
  // file name without its directory, and the whole text is wrapped in a Lisp block comment.
  EXPECT_EQ(run("(model::format-src-conditions"
                "  (list (let ((model::*definition-location* (list :source #p\"/c/src/lists.lisp\")))"
                "          (make-condition 'model::vx-simple-error :format-control \"Bad ~a. \" :format-arguments '(1)))"
                "        (let ((model::*definition-location* (list :source #p\"/c/src/more.lisp\")))"
                "          (make-condition 'model::vx-simple-warning :format-control \"Hm. \"))))"),
            "#|\nFile \"lists.lisp\" Error: Bad 1. \nFile \"more.lisp\" Warning: Hm. \n|#");
}

// The 1+ around each recursive call keeps it from being a tail call, so (deep 60000) really needs
// 60000 nested frames. Muffling the warning lets the evaluation continue after the stack has
// grown. The AND forms give NIL when no warning was seen, so the first check fails if the stack
// was never extended.
TEST_F(Conditions, StackIsExtendedWithAWarningThenOverflowIsReported) {
  ASSERT_EQ(run("(progn (defun deep (n) (if (= n 0) 0 (1+ (deep (1- n)))))"
                "       (defun endless (n) (1+ (endless n))) t)"),
            "T");
  // A recursion that needs more than the first stack grows it, warning each time, and finishes.
  EXPECT_EQ(run("(let ((warnings '()))"
                "  (handler-bind ((model::vx-warning (lambda (w) (push (princ-to-string w) warnings)"
                "                                       (muffle-warning w))))"
                "    (let ((result (model::translating-conditions (deep 60000))))"
                "      (list result (and warnings (search \"Warning: Stack extended to \" (first warnings)) t)"
                "            (and warnings (search \" words. \" (first warnings)) t)))))"),
            "(60000 T T)");
  // Endless recursion ends as a stack overflow of the taught language.
  EXPECT_EQ(run("(handler-bind ((model::vx-warning #'muffle-warning))"
                "  (handler-case (model::translating-conditions (endless 1))"
                "    (model::vx-stack-overflow (c)"
                "      (let ((text (princ-to-string c)))"
                "        (list (subseq text 0 (position #\\: text)) (> (model::%current-stack-words) 125000)"
                "              (char= (char text (1- (length text))) #\\.))))))"),
            "(\"Stack overflow (stack size\" T T)");
  EXPECT_EQ(run("(model::try-extend-stack)"), "NIL");
}

// process-join has to come before RESULT is read, because the worker sets it. If the recursion
// ends in a taught-language serious condition, RESULT holds the report text, and the mismatch then
// shows why.
TEST_F(Conditions, StackIsExtendedOnAWorkerThreadToo) {
  // Evaluations run on a thread the Lisp system creates; extending its stack must work there.
  EXPECT_EQ(run("(progn (defun deep (n) (if (= n 0) 0 (1+ (deep (1- n)))))"
                "  (let* ((result nil)"
                "         (worker (embedded:make-worker-thread \"Progress Worker\""
                "                   (lambda ()"
                "                     (setf result"
                "                           (handler-bind ((model::vx-warning #'muffle-warning))"
                "                             (handler-case (model::translating-conditions (deep 60000))"
                "                               (model::vx-serious-condition (c) (princ-to-string c)))))))))"
                "    (mp:process-join worker)"
                "    result))"),
            "60000");
}

TEST_F(Conditions, VisibleSymbolsAreThoseOfTheCoursePackage) {
  // The home package alone does not decide: NIL belongs to COMMON-LISP and still counts as
  // visible, while a symbol found only in CL-USER does not.
  EXPECT_EQ(run("(list (model::visible-symbol-p (intern \"HERE\" \"VXC\")) (model::visible-symbol-p 'cl:nil)"
                "      (model::visible-symbol-p 'cl-user::elsewhere-only))"),
            "(T T NIL)");
}

}  // namespace
