// The definition forms of the taught language, used as a course library uses them: functions
// with their shell and core, messages and methods, macros, special operators and variables.
#include <gtest/gtest.h>

#include "model/language/language_test_support.h"

using namespace language_test;

namespace {

// Loads a small library written with the taught language's definition forms, then evaluates
// expressions against it and compares the printed values or the error text. The fixture sets up
// the package and loads the library before each test. Rows within a test run in order and share
// the Lisp state, so a method, function or variable defined by one row is seen by those after it,
// and several expectations depend on that order. The recorded locations show lecture 4 as the
// starting lecture, which is why LATER, declared for lecture 5, is in the text but not defined at
// first.
const char* kLibrary = R"lisp(
(defvxfun fact (n)
  (declare (syntax "(FACT n)"))
  "Factorial of N."
  (if (= n 0) 1 (* n (fact (- n 1)))))
(defvxfun stack-here () *vx-call-stack*)
(defvxfun calls-stack-here () (list (stack-here) *vx-call-stack*))
(defvxfun fails (x) (vx-assert-type 'number x) x)
(defvxfun calls-fails (x) (fails x))
(defvxfun opt-key (a &optional (b 10) &key c) (list a b c))
(defvxfun rest-args (a &rest r) (list a r))
(defvxfun no-args () (values))
(defvxfun body-like (name &body body) (list name body))
(defvxfun later (n) (declare (lecture 5)) n)
(defvxfun make-anonymous ()
  (vx-fun nil language::anonymous-function (x) x))
(defvxfun make-local ()
  (vx-fun inner language::local-function (x y) (list x y)))
(defvxmethod area ((r integer)) "Area of a square." (list :square r *vx-call-stack*))
(defvxmethod area :around ((r integer)) (list :around (call-next-method)))
(defvxmethod area ((r string)) (length r))
(defvxmethod scale ((x integer) &key (by 2)) (* x by))
(defvxmacro my-unless
  (vx-fun my-unless language::function (test &body body)
    "Runs BODY unless TEST."
    `(if ,test nil (progn ,@body))))
(defvxsop my-if (test then else)
  (declare (lecture 2) (syntax "(MY-IF test then else)"))
  "Chooses THEN or ELSE."
  `(if ,test ,then ,else))
(defvxvar *limit* :documentation "The limit." :lecture 3)
)lisp";

// Loading the library again for each test puts back definitions that a test replaces, such as the
// string method of AREA or MY-UNLESS, which one test turns into a plain function.
class Definitions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The package comes first, because the symbols of the library text have to be read into it.
    set_up_test_package();
    load_library(kLibrary);
  }
};

TEST_F(Definitions, FunctionsRunWithTheirLambdaLists) {
  // For (area 3) the :AROUND method runs first and calls the integer method, whose view of the
  // call stack lists itself before the :AROUND entry. The string method has no :AROUND, so (area
  // "abc") is just the length, 3. The two HELLO rows belong together: the first defines the
  // primary method that returns 42, and the second wraps it through call-next-method.
  expect_cases({
      {"(fact 5)", "120"},
      {"(opt-key 1)", "(1 10 NIL)"},
      {"(opt-key 1 2 :c 3)", "(1 2 3)"},
      {"(rest-args 1 2 3)", "(1 (2 3))"},
      {"(rest-args 1)", "(1 NIL)"},
      {"(multiple-value-list (no-args))", "NIL"},
      {"(body-like 'x 1 2)", "(X (1 2))"},
      {"(area 3)", "(:AROUND (:SQUARE 3 ((AREA (INTEGER)) (AREA :AROUND (INTEGER)))))"},
      {"(area \"abc\")", "3"},
      {"(scale 3)", "6"},
      {"(scale 3 :by 3)", "9"},
      // An empty lambda list is the lambda list, not a qualifier; the string before the body documents.
      {"(progn (defvxmethod hello () \"Hi\" 42) (list (hello) (mapcar #'method-qualifiers (clos:generic-function-methods #'hello))))",
       "(42 (NIL))"},
      {"(progn (defvxmethod hello :around () (list :around (call-next-method))) (hello))", "(:AROUND 42)"},
  });
}

TEST_F(Definitions, ArgumentCountAndKeywordErrorsNameTheTaughtFunction) {
  // The order of the SCALE rows matters. At first no method names :TIMES, so (scale 3 :times 2) is
  // an error; after the string method with a TIMES keyword is added, (scale 2 :times 5) is
  // accepted although that method does not apply to 2, and the integer method returns 2 * 2 = 4
  // from its default. With :allow-other-keys t the unknown :D is ignored, and C stays NIL.
  expect_cases({
      {"(fact)",
       "ERROR: Error: Function FACT called with wrong number of arguments. Arguments: (). "},
      {"(fact 1 2)",
       "ERROR: Error: Function FACT called with wrong number of arguments. Arguments: (1 2). "},
      {"(opt-key 1 2 :d 4)", "ERROR: Error: Unknown keyword for Function #<FUNCTION OPT-KEY>. "},
      {"(opt-key 1 2 :c)", "ERROR: Error: Wrong arguments for Function #<FUNCTION OPT-KEY>. "},
      {"(opt-key 1 2 :d 4 :allow-other-keys t)", "(1 2 NIL)"},
      {"(no-args 1)",
       "ERROR: Error: Function NO-ARGS called with wrong number of arguments. Arguments: (1). "},
      // Messages keep the object system's dispatch, which finds too few arguments: that error
      // names the message, for the translation of conditions to report it.
      {"(area)", "ERROR: Wrong number of arguments passed to function #<GENERIC-FUNCTION AREA>."},
      {"(area 1 2)",
       "ERROR: Error: Function AREA called with wrong number of arguments. Arguments: (1 2). "},
      {"(scale 3 :times 2)",
       "ERROR: Error: Unknown keyword for Generic function #<GENERIC-FUNCTION SCALE>. "},
      {"(scale 3 :by)", "ERROR: Error: Wrong arguments for Generic function #<GENERIC-FUNCTION SCALE>. "},
      {"(progn (defvxmethod scale ((x string) &key by times) (list x by times)) (scale \"a\" :times 2))",
       "(\"a\" NIL 2)"},
      {"(scale 2 :times 5)", "4"},  // accepted: another method of SCALE names :TIMES
      {"(funcall (make-anonymous))",
       "ERROR: Error: Anonymous function with lambda-list (X) called with wrong number of "
       "arguments. Arguments: (). "},
      {"(funcall (make-local) 1)",
       "ERROR: Error: Function INNER called with wrong number of arguments. Arguments: (1). "},
      // The check runs on entry, so a bad call inside a function is reported in the caller.
      {"(calls-fails)",
       "ERROR: Error: Function CALLS-FAILS called with wrong number of arguments. Arguments: (). "},
  });
}

TEST_F(Definitions, CallStackHoldsOneEntryPerTaughtCallAndUnwinds) {
  // In CALLS-STACK-HERE the inner call sees two entries, and the second reading, made after that
  // call has returned, sees one. DEEP pushes the stack for N = 2, 1 and 0, giving three lists of
  // one entry each. The handler-case row reads (FAILS CALLS-FAILS) after the calls have been
  // unwound, so the condition holds the stack as it was when the error was signalled, while the
  // variable itself is back to NIL.
  expect_cases({
      {"*vx-call-stack*", "NIL"},
      {"(stack-here)", "(STACK-HERE)"},
      {"(calls-stack-here)", "((STACK-HERE CALLS-STACK-HERE) (CALLS-STACK-HERE))"},
      // Recursion by name goes straight to the core: one entry for the outermost call.
      {"(let ((seen '())) (defvxfun deep (n) (push *vx-call-stack* seen) (if (> n 0) (deep (1- n)) n))"
       " (deep 2) seen)",
       "((DEEP) (DEEP) (DEEP))"},
      {"(calls-fails 'a)", "ERROR: Error in function FAILS: A is not a NUMBER. "},
      {"(handler-case (calls-fails 'a) (error (c) (model::vx-call-stack c)))", "(FAILS CALLS-FAILS)"},
      {"(progn (ignore-errors (calls-fails 'a)) *vx-call-stack*)", "NIL"},
      {"(area \"abcd\")", "4"},
  });
}

TEST_F(Definitions, AssertTypeMessages) {
  // One value is named by itself, but with several the whole list is shown, so (1 A) is reported
  // although only A is wrong. These calls are made with an empty call stack, so the message has no
  // "in function" part, unlike the same assertion inside FAILS.
  expect_cases({
      {"(vx-assert-type 'number 1 2)", "NIL"},
      {"(vx-assert-type 'number 'a)", "ERROR: Error: A is not a NUMBER. "},
      {"(vx-assert-type 'number 1 'a)", "ERROR: Error: Elements of (1 A) are not NUMBERs. "},
  });
}

TEST_F(Definitions, PrintedFormsOfFunctionObjects) {
  // The "subfunction of" part comes from the function whose body made the object: the same vx-fun
  // form evaluated directly prints without it. The core function is reached through
  // core-function-name, not by writing FACT-CORE, because that name belongs to no package, and
  // shell-function-name leads back from the core to FACT.
  expect_cases({
      {"#'fact", "#<FUNCTION FACT>"},
      {"#'area", "#<GENERIC-FUNCTION AREA>"},
      {"(make-anonymous)", "#<ANONYMOUS-FUNCTION subfunction of MAKE-ANONYMOUS>"},
      {"(make-local)", "#<LOCAL-FUNCTION INNER subfunction of MAKE-LOCAL>"},
      {"(vx-fun nil language::anonymous-function (x) x)", "#<ANONYMOUS-FUNCTION>"},
      {"(fdefinition (model::core-function-name #'fact))", "#<VX-CORE-FUNCTION FACT-CORE>"},
      {"(model::shell-function-name (fdefinition (model::core-function-name #'fact)))", "FACT"},
  });
}

TEST_F(Definitions, RecordsBesideTheDefinitions) {
  // The syntax record exists only where a function declares it, so OPT-KEY has none. The lambda
  // list kept by the function object is simplified: the default of B is dropped and &BODY becomes
  // &REST, so the number of parameters before the body is recorded separately, 1 for BODY-LIKE. In
  // the last row the location is rebound without a lecture, which leaves the declared 7 as the
  // only one.
  expect_cases({
      {"(get 'fact 'model::vx-syntax)", "\"(FACT n)\""},
      {"(get 'opt-key 'model::vx-syntax)", "NIL"},
      {"(model::vx-documentation #'fact)", "\"Factorial of N.\""},
      {"(clos:generic-function-lambda-list #'opt-key)", "(A &OPTIONAL B &KEY C)"},
      {"(clos:generic-function-lambda-list #'body-like)", "(NAME &REST BODY)"},
      {"(model::before-body-param-count #'body-like)", "1"},
      {"(model::definition-location #'fact)", "(:SOURCE :LISTENER :LECTURE 4)"},
      {"(model::definition-location (first (clos:generic-function-methods #'area)))",
       "(:SOURCE :LISTENER :LECTURE 4)"},
      {"(model::vx-documentation (find-method #'area '() (list (find-class 'integer))))",
       "\"Area of a square.\""},
      {"(class-name (class-of (first (clos:generic-function-methods #'area))))", "LANGUAGE:METHOD"},
      {"(let ((model:*definition-location* '(:source :listener)))"
       "  (model::definition-location (vx-fun g language::function (x) (declare (lecture 7)) x)))",
       "(:SOURCE :LISTENER :LECTURE 7)"},
  });
}

TEST_F(Definitions, LectureGate) {
  // A definition form whose lecture lies ahead of the current one returns NIL and defines nothing;
  // it does not signal an error. That holds both when the library is loaded and when the form is
  // evaluated here.
  expect_cases({
      {"(fboundp 'later)", "NIL"},
      {"(defvxfun later (n) (declare (lecture 5)) n)", "NIL"},
      {"(fboundp 'later)", "NIL"},
  });
  // Reaching the declared lecture is enough: LATER, declared for 5, can be defined at 5, while
  // LATER-OP, declared for 6, is still held back. The location recorded for LATER goes on showing
  // lecture 4 from its source, followed by the declared 5.
  set_lecture(5);
  expect_cases({
      {"(defvxfun later (n) (declare (lecture 5)) n)", "LATER"},
      {"(later 1)", "1"},
      // Evaluated outside any source: the declared lecture alone.
      {"(model::definition-location #'later)", "(:SOURCE :LISTENER :LECTURE 4 :LECTURE 5)"},
      {"(defvxsop later-op () (declare (lecture 6)) nil)", "NIL"},
      {"(macro-function 'later-op)", "NIL"},
  });
}

TEST_F(Definitions, MacrosExpandThroughTheirTaughtFunction) {
  // With TEST false the expansion is (if nil nil (progn 1 2)), which gives 2. EVAL and COMPILE
  // expand the macro, but a direct macroexpand call reports that the function does not exist.
  // Without a syntax declaration, the record is built from the lambda list. The argument indent of
  // 11 equals the width of the opening parenthesis, the nine letters of the name and a space. The
  // redefinition as a function has to stay last, since it removes the macro the earlier rows use.
  expect_cases({
      {"(eval '(my-unless nil 1 2))", "2"},
      {"(funcall (compile nil '(lambda () (my-unless t 1))))", "NIL"},
      {"(get 'my-unless 'model::vx-syntax)", "(MY-UNLESS TEST &BODY BODY)"},
      {"(model::vx-documentation (get 'my-unless 'model::vx-macro-function))",
       "\"Runs BODY unless TEST.\""},
      {"(get 'my-unless 'model::vx-operator-definition-location)", "(:SOURCE :LISTENER :LECTURE 4)"},
      {"(get 'my-unless 'model::vx-indentation)", "(:ARGUMENTS 1 :ARGUMENT-INDENT 11 :BODY-INDENT 2)"},
      {"(macroexpand '(my-unless nil 1))", "ERROR: Error: Function MY-UNLESS does not exist. "},
      {"(eval '(my-unless))",
       "ERROR: Error: Function MY-UNLESS called with wrong number of arguments. Arguments: (). "},
      // A function defined over a former taught macro drops the macro's record.
      {"(defvxfun my-unless (x) x)", "MY-UNLESS"},
      {"(list (my-unless 3) (get 'my-unless 'model::vx-macro-function))", "(3 NIL)"},
  });
}

TEST_F(Definitions, SpecialOperatorsAndVariables) {
  // For operators and variables the declared lecture is put in front of the location, so GETF on
  // :LECTURE finds 2 for MY-IF and 3 for *LIMIT*; for functions it is added at the end. Defining
  // *LIMIT* again keeps its value: it is set to 9 first and is still 9 afterwards. A NIL lecture
  // adds nothing to the location.
  expect_cases({
      {"(eval '(my-if nil 1 2))", "2"},
      {"(get 'my-if 'model::vx-syntax)", "\"(MY-IF test then else)\""},
      {"(get 'my-if 'model::vx-special-operator-documentation)", "\"Chooses THEN or ELSE.\""},
      {"(get 'my-if 'model::vx-operator-definition-location)",
       "(:LECTURE 2 :SOURCE :LISTENER :LECTURE 4)"},
      {"*limit*", "NIL"},
      {"(get '*limit* 'model::vx-var-documentation)", "\"The limit.\""},
      {"(get '*limit* 'model::vx-variable-definition-location)",
       "(:LECTURE 3 :SOURCE :LISTENER :LECTURE 4)"},
      {"(progn (setf *limit* 9) (defvxvar *limit* :documentation nil :lecture nil) *limit*)", "9"},
      {"(let ((model:*definition-location* '(:source :listener))) (defvxvar *limit* :lecture nil)"
       " (get '*limit* 'model::vx-variable-definition-location))",
       "(:SOURCE :LISTENER)"},
  });
}

TEST_F(Definitions, MethodsReplaceTheirOwnKind) {
  // The three methods are the integer primary, the integer :AROUND and the string primary. A
  // method with the same qualifiers and parameter classes takes the place of the old one, so the
  // count stays at 3 after the string method is redefined. An unknown class is an error at
  // definition time.
  expect_cases({
      {"(length (clos:generic-function-methods #'area))", "3"},
      {"(progn (defvxmethod area ((r string)) :new) (area \"x\"))", ":NEW"},
      {"(length (clos:generic-function-methods #'area))", "3"},
      {"(defvxmethod area ((r no-such-class)) r)", "ERROR: No class named NO-SUCH-CLASS."},
  });
}

// Course libraries are compiled before they are loaded; what the forms make must survive that
// (the core function's name is a symbol of no namespace, shared by the shell and the core).
TEST_F(Definitions, ACompiledLibraryDefinesTheSame) {
  // The file starts with in-package so that its symbols are the ones the row itself uses. LOAD
  // takes the compiled file that compile-file returns, not the source, and :supersede lets the
  // test run again over an earlier copy. The trace row needs the first row's definitions; (lib-fib
  // 1) returns without recursion, so exactly one entry line and one exit line are expected.
  expect_cases({
      {"(let ((source (merge-pathnames \"compiled-library.lisp\" (user-homedir-pathname))))"
       "  (with-open-file (out source :direction :output :if-exists :supersede)"
       "    (write-string \"(in-package \\\"VX-LANGUAGE-TEST\\\")"
       "      (defvxfun lib-fib (n) (if (< n 2) n (+ (lib-fib (- n 1)) (lib-fib (- n 2)))))"
       "      (defvxmethod lib-size ((s string)) (length s))"
       "      (defvxclass lib-point () ((x :initarg :x :vx-reader lib-x)))\" out))"
       "  (load (compile-file source))"
       "  (list (lib-fib 10) (lib-size \"abc\") (lib-x (make-instance 'lib-point :x 4)) #'lib-fib))",
       "(55 3 4 #<FUNCTION LIB-FIB>)"},
      {"(progn (trace-fun #'lib-fib) (lib-fib 1) (trace-lines))",
       "\" -> function LIB-FIB: N: 1\n <- function LIB-FIB: 1\""},
  });
}

TEST_F(Definitions, BodyAndLambdaListHelpers) {
  // A string that is the whole body is its value, not documentation, so ("only") gives no
  // documentation. The second value 2 counts A and B, the parameters before &BODY. In a built
  // call, optional parameters are passed by position and keyword ones as :C C, while a rest
  // parameter needs APPLY to spread its list. The LECTURE and SYNTAX declarations are removed, and
  // the standard FIXNUM one is kept.
  expect_cases({
      {"(multiple-value-list (model::split-body '((declare (special x)) (declare (fixnum y)) \"doc\" a)))",
       "(((SPECIAL X) (FIXNUM Y)) \"doc\" (A))"},
      {"(multiple-value-list (model::split-body '(\"only\")))", "(NIL NIL (\"only\"))"},
      {"(multiple-value-list (model::lambda-list-to-symbol-list '(a &optional (b 1 b-p) &body c)))",
       "((A &OPTIONAL B &REST C) 2)"},
      {"(model::required-parameters '(a (b c) &key d))", "(A (B C))"},
      {"(model::method-function-lambda-list '((a integer) b &optional c))", "(A B &OPTIONAL C)"},
      {"(model::function-call-expr 'f '(a &optional b &key c))", "(F A B :C C)"},
      {"(model::function-call-expr 'f '(a &rest r))", "(APPLY #'F A R)"},
      {"(model::remove-custom-decls '((lecture 3) (syntax \"x\") (fixnum y)))", "((FIXNUM Y))"},
  });
}

}  // namespace
