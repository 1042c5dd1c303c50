// The taught language's own operators, evaluated in a real course package: results, argument
// checks and their messages, the conditional, BIND and the package boundary of LANGUAGE.
#include <gtest/gtest.h>

#include "model/language/course_session.h"

using namespace course_session;

namespace {

// Each test gets its own fixture object, so the course is opened again before each test body. The
// two arguments recur in expected texts: OPSTEST is the home package of symbols a course text
// makes up, and the 3 returns as :LECTURE 3 in the location of a listener variable. Changing
// either here means changing those expectations too.
class Operators : public ::testing::Test {
 protected:
  void SetUp() override { open_course("OPSTEST", 3); }
};

// Results are compared as printed text, so the kind of number counts as well as its value: (sqrt
// 16) must print 4.0 and not 4, while (expt 2 10) must stay the integer 1024. An integer sum has
// to be exact at any size, so 2305843009213693951 plus 1 may neither wrap nor turn into a float.
TEST_F(Operators, ArithmeticResultsAndChecks) {
  // Each pair is the text typed and the text expected back. FLOOR and ROUND show just the
  // quotient, not the remainder the Common Lisp functions also return. ROUND sends halves to the
  // even neighbour: 5/2 gives 2 and 7/2 gives 4. Random draws cannot be compared with fixed
  // values, so the rows test properties instead; (floor (random 1.0)) is 0 just when the draw lies
  // from 0 up to but not including 1.
  expect_listener({
      {"(+)", "0"},
      {"(*)", "1"},
      {"(+ 1 2 3)", "6"},
      {"(+ 5)", "5"},
      {"(- 5)", "-5"},
      {"(- 10 1 2)", "7"},
      {"(* 2 3 4)", "24"},
      {"(/ 2)", "1/2"},
      {"(/ 12 2 3)", "2"},
      {"(= 1 1.0 1)", "T"},
      {"(< 1 2 3)", "T"},
      {"(< 1 3 2)", "NIL"},
      // Two arguments take the short way untraced: every kind of number gives what the
      // embedded system's own operation gives.
      {"(+ 1 2)", "3"},
      {"(+ 1/2 0.5)", "1.0"},
      {"(+ (complex 1 1) 1)", "#C(2 1)"},
      {"(+ 2305843009213693951 1)", "2305843009213693952"},
      {"(- 7 2)", "5"},
      {"(- 0.5 1/2)", "0.0"},
      {"(* 1/2 4)", "2"},
      {"(* (complex 0 1) (complex 0 1))", "-1"},
      {"(/ 7 2)", "7/2"},
      {"(/ 0 5)", "0"},
      {"(/ 1 0.5)", "2.0"},
      {"(= 2 2.0)", "T"},
      {"(= (complex 1 1) (complex 1 1))", "T"},
      {"(= 1 2)", "NIL"},
      {"(< 1.5 2)", "T"},
      {"(< 2 1)", "NIL"},
      {"(< 1/3 0.5)", "T"},
      {"(eql t t)", "T"},
      {"(eql 1 1.0)", "NIL"},
      {"(numberp 1/2)", "T"},
      {"(numberp \"a\")", "NIL"},
      {"(integerp 4)", "T"},
      {"(integerp 4.0)", "NIL"},
      {"(floor 7/2)", "3"},
      {"(floor -1/2)", "-1"},
      {"(round 5/2)", "2"},
      {"(round 7/2)", "4"},
      {"(sqrt 16)", "4.0"},
      {"(sqrt -4)", "#C(0.0 2.0)"},
      {"(expt 2 10)", "1024"},
      {"(log 8 2)", "3.0"},
      {"(sin 0)", "0.0"},
      {"(cos 0)", "1.0"},
      {"(tan 0)", "0.0"},
      {"(asin 0)", "0.0"},
      {"(acos 1)", "0.0"},
      {"(atan 0)", "0.0"},
      {"(complex 1 2)", "#C(1 2)"},
      {"(realpart (complex 1 2))", "1"},
      {"(imagpart (complex 1 2))", "2"},
      {"(phase 1)", "0.0"},
      {"(cis 0)", "#C(1.0 0.0)"},
      {"(integerp (random 10))", "T"},
      {"(< (random 10) 10)", "T"},
      {"(floor (random 1.0))", "0"},
      {"(= (random 1.0) (random 1.0))", "NIL"},
  });
}

// The wording depends on how many arguments the call had. With one, the message names that value,
// as in (+ "a"). With two or more, it shows the whole argument list even if a single element is
// wrong, as in (+ 1 2 "a"). The trailing space belongs to the message and has to stay in the
// expected text.
TEST_F(Operators, WrongArgumentsAreReportedInTheStudentsTerms) {
  // Three stages show in these rows. A wrong count is reported first, and the taught signatures
  // are narrower than Common Lisp's: (log 8) and (atan 1 1) are legal there but refused here. Then
  // comes the NUMBER check. A complex number passes it, so (< 1 (complex 1 1)) fails later, with a
  // message about REAL that names the offending value alone. Division by zero lists the full
  // arguments: (/ 6 2 0) reports (6 2 0), although 6 divided by 2 went well.
  expect_listener({
      {"(+ 1 \"a\")", "ERROR: Error in function +: Elements of (1 \"a\") are not NUMBERs. "},
      {"(+ \"a\")", "ERROR: Error in function +: \"a\" is not a NUMBER. "},
      {"(- \"a\" 1)", "ERROR: Error in function -: Elements of (\"a\" 1) are not NUMBERs. "},
      {"(* 2 \"x\")", "ERROR: Error in function *: Elements of (2 \"x\") are not NUMBERs. "},
      {"(/ \"a\")", "ERROR: Error in function /: \"a\" is not a NUMBER. "},
      {"(= 1 \"b\")", "ERROR: Error in function =: Elements of (1 \"b\") are not NUMBERs. "},
      {"(< \"c\" 1)", "ERROR: Error in function <: Elements of (\"c\" 1) are not NUMBERs. "},
      {"(sqrt \"a\")", "ERROR: Error in function SQRT: \"a\" is not a NUMBER. "},
      {"(floor \"a\")", "ERROR: Error in function FLOOR: \"a\" is not a NUMBER. "},
      {"(expt 2 \"x\")", "ERROR: Error in function EXPT: Elements of (2 \"x\") are not NUMBERs. "},
      {"(complex \"r\" 1)", "ERROR: Error in function COMPLEX: Elements of (\"r\" 1) are not NUMBERs. "},
      {"(cis \"r\")", "ERROR: Error in function CIS: \"r\" is not a NUMBER. "},
      {"(random 0)", "ERROR: Error in function RANDOM: 0 is not a positive number. "},
      {"(random -1)", "ERROR: Error in function RANDOM: -1 is not a positive number. "},
      {"(random \"a\")", "ERROR: Error in function RANDOM: \"a\" is not a NUMBER. "},
      {"(log 8)",
       "ERROR: Error: Function LOG called with wrong number of arguments. Arguments: (8). "},
      {"(atan 1 1)",
       "ERROR: Error: Function ATAN called with wrong number of arguments. Arguments: (1 1). "},
      {"(-)", "ERROR: Error: Function - called with wrong number of arguments. Arguments: (). "},
      {"(eql 1)",
       "ERROR: Error: Function EQL called with wrong number of arguments. Arguments: (1). "},
      // What the check lets through is the embedded system's, translated.
      {"(/ 1 0)", "ERROR: Error in function /: Division by zero with argument (1 0). "},
      {"(/ 1.0 0.0)", "ERROR: Error in function /: Division by zero with argument (1.0 0.0). "},
      {"(/ 0)", "ERROR: Error in function /: Division by zero with argument (0). "},
      {"(/ 0 0)", "ERROR: Error in function /: Division by zero with argument (0 0). "},
      {"(/ 1/2 0.0)", "ERROR: Error in function /: Division by zero with argument (1/2 0.0). "},
      {"(/ 6 2 0)", "ERROR: Error in function /: Division by zero with argument (6 2 0). "},
      {"(+ 1 2 \"a\")", "ERROR: Error in function +: Elements of (1 2 \"a\") are not NUMBERs. "},
      {"(< 1 (complex 1 1))", "ERROR: Error in function <: #C(1 1) is not a REAL. "},
      {"(< (complex 1 1) 2)", "ERROR: Error in function <: #C(1 1) is not a REAL. "},
      {"(floor (complex 1 1))", "ERROR: Error in function FLOOR: #C(1 1) is not a REAL. "},
  });
}

TEST_F(Operators, TheConditionalTakesExactlyThreeArguments) {
  // The row with (/ 1 0) proves that the branch not taken is left unevaluated, since evaluating it
  // would give the division error instead of 2. Common Lisp accepts (if t 1) and answers 1; the
  // taught form refuses it, so a forgotten branch is reported.
  expect_listener({
      {"(if (< 1 2) 1 2)", "1"},
      {"(if nil (/ 1 0) 2)", "2"},
      {"(if t 1)", "ERROR: Error: Wrong number of arguments in expression (IF T 1). "},
      {"(if t 1 2 3)", "ERROR: Error: Wrong number of arguments in expression (IF T 1 2 3). "},
  });
}

TEST_F(Operators, OperatorsAreBuiltInTaughtFunctionsWithTheirTexts) {
  // The NIL is the definition location: a built-in function has none, unlike a listener variable,
  // whose location names its source and lecture. The quotes inside the other expected texts are
  // there because host results that are strings come back in printed form.
  EXPECT_EQ(host("(list (class-name (class-of #'language::sqrt)) (model::definition-location #'language::sqrt))"),
            "(FUNCTION NIL)");
  // The documentation is asked of the function object here, through #', and not of the symbol.
  EXPECT_EQ(host("(model:le-documentation #'language:+)"), "\"Returns the sum of given numbers. (+) is 0, (+ n) is n.\"");
  // Syntax texts where given, else the lambda list (shown as text, without packages).
  EXPECT_EQ(host("(format nil \"~{~a~^|~}\" (mapcar #'model:symbol-syntax '(language:+ language:- language:* "
                 "language:/ language:= language:< language:floor language:log)))"),
            "\"(+ num1 ... numn)|(- num1 num2 ... numn)|(* num1 ... numn)|(/ num1 num2 ... numn)|"
            "(= num1 num2 ... numn)|(< X1 &REST NUMBERS)|(FLOOR X)|(LOG ARG BASE)\"");
  // IF has no syntax text of its own, so its lambda list is shown instead, in capitals and without
  // package prefixes. BIND, checked next, has a written text in lower case.
  EXPECT_EQ(host("(format nil \"~a\" (model:symbol-syntax 'language:if))"), "\"(IF TEST IF-TRUE IF-FALSE)\"");
  // BIND and IF are looked up by symbol because there is no ordinary function to ask: IF leaves
  // one branch unevaluated and BIND takes its variable name unevaluated.
  EXPECT_EQ(host("(list (model:symbol-syntax 'language:bind) (model:le-documentation 'language:bind) (model:le-documentation 'language:if))"),
            "(\"(bind var expression [documentation])\" \"Binds listener variable var to the value of expr. "
            "Cannot be used inside named functions..\" \"Evaluates test. If it is non-nil, evaluates if-true, "
            "otherwise evaluates if-false.\")");
  EXPECT_EQ(host("(model:le-documentation #'language:random)"),
            "\"Returns a non-negative pseudo-random number less than LIMIT. The generated number is of the same "
            "type as LIMIT.\"");
  // A call pushes the function's name, as any course function does; symbols print as written.
  EXPECT_EQ(host("(handler-case (language::sqrt (intern \"A\")) (error (c) (princ-to-string c)))"),
            "\"Error in function SQRT: A is not a NUMBER. \"");
}

// A refused BIND must leave no trace. The closing check looks at X, the variable of the refused
// row with the documentation 2: its property list has to be empty, and the second value of
// MACROEXPAND-1 has to be NIL, which means that no symbol macro was set up for it.
TEST_F(Operators, BindChecksItsFormBeforeAnythingRuns) {
  // The rows take the checks one by one. 5 is no symbol at all; NIL is a symbol and gets past that
  // check, but it is a constant; X is a fit variable, so the complaint is about the third
  // argument, which is a number and not a string.
  expect_listener({
      {"(bind 5 1)", "ERROR: Error: First argument to BIND is not a symbol. Instead: 5. "},
      {"(bind nil 1)", "ERROR: Error: Cannot BIND a constant variable. "},
      {"(bind x 1 2)", "ERROR: Error: Documentation should be a string. Instead: 2. "},
  });
  // A global value of the embedded system cannot become a listener variable.
  EXPECT_EQ(host("(progn (setf (symbol-value (intern \"GLOBAL\")) 1) t)"), "T");
  // This depends on the value set just before. The reader turns the typed name into capitals, so
  // it reaches the same symbol as (intern "GLOBAL"); a name interned in lower case would be a
  // different symbol and the BIND would not meet the global value.
  EXPECT_EQ(listen("(bind global 2)"), "ERROR: Error: Cannot BIND a global variable. ");
  // A symbol of a namespace outside LANGUAGE is refused by an error of the embedded system.
  EXPECT_EQ(host("(handler-case (macroexpand-1 '(language:bind cl-user::outsider 1)) "
                 "(simple-error (c) (princ-to-string c)))"),
            "\"Package symbolu COMMON-LISP-USER::OUTSIDER nepochází z package LANGUAGE. \"");
  // Nothing was changed by a failed check.
  EXPECT_EQ(host("(list (symbol-plist (intern \"X\")) (nth-value 1 (macroexpand-1 (intern \"X\"))))"), "(NIL NIL)");
}

TEST_F(Operators, BindMakesAListenerVariable) {
  // The probe itself cannot fail on an unknown name, because reading a symbol with a double colon
  // creates it when it does not exist; FBOUNDP then answers NIL. GTEST_SKIP returns from the test
  // body, so nothing below it runs in that case.
  if (host("(fboundp 'model::listener-var-value)") != "T")
    GTEST_SKIP() << "the listener variables of the evaluation are not in this build";
  // The rows share one listener and must stay in this order. The second BIND reads the value left
  // by the first, so 5 + 1 gives 6: its expression has to be evaluated before the variable gets
  // its new value.
  expect_listener({
      {"(bind x 5)", "5"},
      {"x", "5"},
      {"(bind x (+ x 1) \"A counter.\")", "6"},
      {"x", "6"},
  });
  // Documentation and location are kept on the property list of the symbol. The documentation came
  // with the second BIND, so this also shows that binding a variable again can add a text it did
  // not have.
  EXPECT_EQ(host("(list (get (intern \"X\") 'model::listener-var-documentation) "
                 "(get (intern \"X\") 'model::vx-variable-definition-location))"),
            "(\"A counter.\" (:SOURCE :LISTENER :LECTURE 3))");
  EXPECT_EQ(host("(model:le-kind (model:symbol-language-element (intern \"X\") 'model::vx-variable))"),
            "MODEL::VX-LISTENER-VARIABLE");
  // The form is built by backquote and then evaluated because BIND does not evaluate its first
  // argument: written directly, (intern "X") would reach it as a list and fail the symbol check.
  // SYMBOL-MACROLET makes TOP-LEVEL-P read as NIL around the BIND, which imitates a use inside a
  // function.
  EXPECT_EQ(host("(eval `(symbol-macrolet ((model::top-level-p nil)) (language:bind ,(intern \"X\") 7)))"),
            "ERROR: Error: BIND on X can be used in top-level only. ");
}

TEST_F(Operators, TeacherWithoutATeacherFileAnswersFalse) {
  // The double colon reaches a symbol that LANGUAGE does not export, so the function can be called
  // from the host side. The sorted list of exports in the next test has no TEACHER for the same
  // reason.
  EXPECT_EQ(host("(language::teacher)"), "NIL");
  // Not visible to course texts on a computer without a teacher file: the name is the course's own.
  EXPECT_EQ(listen("(teacher)"), "ERROR: Error: Undefined function TEACHER. ");
}

// What student code can reach is what LANGUAGE exports: nothing that opens files, evaluates text,
// defines host functions or reaches the host system.
TEST_F(Operators, CoursePackagesReachOnlyTheTaughtLanguage) {
  // DO-EXTERNAL-SYMBOLS visits the symbols in no fixed order, so the names are sorted by character
  // code before the comparison, which puts the signs ahead of the letters. The list is complete:
  // adding an export to LANGUAGE breaks this test until the name is added here, in its sorted
  // place.
  EXPECT_EQ(host("(sort (let (names) (do-external-symbols (s \"LANGUAGE\") (push (symbol-name s) names)) names) "
                 "#'string<)"),
            "(\"*\" \"**\" \"***\" \"+\" \"-\" \"/\" \"<\" \"=\" \"ACOS\" \"ANONYMOUS-FUNCTION\" \"ASIN\" \"ATAN\" "
            "\"BIND\" \"CIS\" \"COMPLEX\" \"COS\" \"EQL\" \"ERROR-CALL-STACK\" \"EXPT\" \"FLOOR\" \"FUNCTION\" "
            "\"IF\" \"IMAGPART\" \"INTEGERP\" \"LOCAL-FUNCTION\" \"LOG\" \"MESSAGE\" \"METHOD\" \"NIL\" "
            "\"NUMBERP\" \"PHASE\" \"RANDOM\" \"REALPART\" \"ROUND\" \"SIN\" \"SQRT\" \"T\" \"TAN\" \"TRACE\" "
            "\"UNTRACE\")");
  // FUNCTION is on this list and is also exported by LANGUAGE, so it exercises the second accepted
  // answer of the loop below.
  const char* dangerous[] = {"OPEN",        "LOAD",          "EVAL",           "COMPILE",       "COMPILE-FILE",
                             "READ",        "READ-FROM-STRING", "WITH-OPEN-FILE", "DELETE-FILE", "RENAME-FILE",
                             "PROBE-FILE",  "DIRECTORY",     "FUNCALL",        "APPLY",         "SYMBOL-FUNCTION",
                             "FDEFINITION", "SYMBOL-VALUE",  "INTERN",         "FIND-SYMBOL",   "FIND-PACKAGE",
                             "IN-PACKAGE",  "DEFUN",         "DEFMACRO",       "DEFPACKAGE",    "SET-MACRO-CHARACTER",
                             "MAKE-PATHNAME", "RUN-PROGRAM", "SYSTEM",         "GETENV",        "QUIT",
                             "EXIT",        "FUNCTION",      "QUOTE",          "LAMBDA",        "SETF",
                             "SETQ",        "LET",           "PROGN",          "MACROLET",      "THE"};
  // For each name the form returns the home package of the symbol and whether a host definition
  // hides behind it. The second part becomes T when the symbol has a function, macro or special
  // operator that is neither a taught function nor marked by a taught syntax or documentation.
  // OPEN, for example, is interned anew, has no definition, stops at FBOUNDP and gives ("OPSTEST"
  // NIL).
  for (const char* name : dangerous) {
    // The symbol a course text gets for the name: a fresh one of the course, or LANGUAGE's own.
    std::string home = host(std::string("(let ((s (intern \"") + name +
                            "\"))) (list (package-name (symbol-package s)) (and (fboundp s) "
                            "(not (typep (fdefinition s) 'model:vx-function)) (not (get s 'model::vx-syntax)) "
                            "(not (get s 'model::vx-special-operator-documentation)))))");
    // Both parts of the answer count: a symbol from some other package fails even when nothing is
    // defined for it, and a symbol of the course fails if a host function is attached to it.
    EXPECT_TRUE(home == "(\"OPSTEST\" NIL)" || home == "(\"LANGUAGE\" NIL)") << name << " -> " << home;
  }
}

}  // namespace
