// Language elements in a real course: the element of every kind with its texts and sort keys,
// the elements of a symbol, proxies, definition locations, documentation, and every rule of
// undefining with its message.
#include <gtest/gtest.h>

#include "model/language/course_session.h"

using namespace course_session;

namespace {

// A compiled course library (its source is not a .lisp file).
const char* kLibrary = R"lisp(
(model:defvxfun fact (n) "Factorial of N." (if (= n 0) 1 (* n (fact (- n 1)))))
(model:defvxclass shape (model:vx-object) ((name :initarg :name :vx-reader shape-name)))
(model:defvxclass circle (shape) ((r :initarg :r :vx-reader radius :vx-writer vx-setf::radius)))
(model:defvxmethod area ((c circle)) "Area of a circle." (* 3 (radius c) (radius c)))
(model:defvxmethod area :around ((c circle)) (cl:call-next-method))
(model:defvxmacro twice (model:vx-fun twice language:function (x) "Doubles X." (cl:list 'language:+ x x)))
(model:defvxvar *limit* :documentation "The limit." :lecture 2)
(cl:defconstant +big+ 100)
)lisp";

// Definitions of a course source file (.lisp) and of the listener.
const char* kSource = R"lisp(
(model:defvxfun own (x) x)
(model:defvxmethod area ((s shape)) 0)
(model:defvxvar *counter*)
(model:defvxmacro thrice (model:vx-fun thrice language:function (x) (cl:list 'language:* 3 x)))
(model:defvxclass square (shape) ((side :initarg :side :vx-reader side)))
)lisp";

// SetUp loads both texts again for each test, which is why one test may undefine OWN, THRICE or
// SQUARE while others still expect to find them. A new test can change the course the same way,
// but state kept outside the course must be reset in TearDown.
class Elements : public ::testing::Test {
 protected:
  void SetUp() override {
    open_course("ELTEST", 3);
    // The second argument is Lisp text for the definition location. The .fas path makes these
    // definitions count as :LIBRARY, which cannot be undefined, while the .lisp path below leaves
    // them free to go. This text must be loaded first, because SQUARE inherits from SHAPE and the
    // second text adds an AREA method for SHAPE.
    library(kLibrary, "#p\"/c/ELTEST/library/shapes.fas\"");
    library(kSource, "#p\"/c/ELTEST/src/own.lisp\"");
    // TYPED exists so that one element has the listener rather than a file as its source: its
    // source text is "Listener" and its source sort key "2".
    library("(model:defvxfun typed (x) x)", ":listener");
    // A listener variable as the listener's BIND leaves it, and a built-in class translation.
    ASSERT_EQ(host("(let ((s (intern \"COUNT-SO-FAR\"))) (eval `(define-symbol-macro ,s 1)) "
                   "(setf (get s 'model::vx-listener-var-value) 1 (get s 'model::listener-var-documentation) \"So far.\") t)"),
              "T");
    // The course name NUMBER is mapped to the host class REAL, so looking up NUMBER as a built-in
    // class gives an element titled "Built-in class REAL".
    ASSERT_EQ(host("(progn (setf model:*built-in-classes-translations* (list (cons (intern \"NUMBER\") 'real))) t)"), "T");
  }
  // The translations are a global of the engine, not part of the course, so they would otherwise
  // stay in place for whatever test runs next in the same process.
  void TearDown() override { host("(setf model:*built-in-classes-translations* nil)"); }
};

// The element's texts and sort keys, as the inspector and browser show them.
std::string texts(const std::string& element) {
  // The argument is Lisp source, spliced into a LET so that it is evaluated once and the thirteen
  // values describe the same object. The expected strings list the values in exactly this order,
  // so a value added here has to be added at the same place in each case below.
  return host("(let ((e " + element +
              ")) (list (model:le-kind-text e) (model:le-title e) (princ-to-string (model:le-name-text e)) "
              "(model:le-lecture-text e) (model:le-source-text e) (model:le-name-sort-key e) "
              "(model:le-kind-sort-key e) (model:le-lecture-sort-key e) (model:le-source-sort-key e) "
              "(model:le-traced-p-text e) (model:le-traced-p-sort-key e) (model:le-traceable-p e) "
              "(model:le-cannot-undefine-p e)))");
}

// Returns Lisp text for the host to evaluate, not an element. Names must be given in upper case,
// because INTERN takes its string as it is and does not fold case as the reader does.
std::string op(const char* name) { return std::string("(model:symbol-language-element (intern \"") + name + "\") 'model::vx-operator)"; }
// The namespace has to be named because operators and variables are looked up separately: the same
// symbol could have an element in either one.
std::string var(const char* name) { return std::string("(model:symbol-language-element (intern \"") + name + "\") 'model::vx-variable)"; }

TEST_F(Elements, EveryKindWithItsTextsAndSortKeys) {
  // The first member is a std::string because op() and var() return temporaries; a const char*
  // into them would dangle once the table is built. In the source sort key the leading digit ranks
  // the origin before the name counts: "0own.lisp", "0shapes.fas", "1" for built-in, "2" for the
  // listener.
  const std::pair<std::string, const char*> cases[] = {
      {op("FACT"),
       "(\"Function\" \"Function FACT\" \"FACT\" \"\" \"shapes.fas\" \"FACT\" \"Function\" \"\" \"0shapes.fas\" \"\" 1 T :LIBRARY)"},
      {op("OWN"), "(\"Function\" \"Function OWN\" \"OWN\" \"\" \"own.lisp\" \"OWN\" \"Function\" \"\" \"0own.lisp\" \"\" 1 T NIL)"},
      {op("TYPED"),
       "(\"Function\" \"Function TYPED\" \"TYPED\" \"\" \"Listener\" \"TYPED\" \"Function\" \"\" \"2\" \"\" 1 T NIL)"},
      {op("+"), "(\"Function\" \"Function +\" \"+\" \"\" \"built-in\" \"+\" \"Function\" \"\" \"1\" \"\" 1 T :BUILT-IN)"},
      {op("AREA"),
       "(\"Generic function\" \"Generic function AREA\" \"AREA\" \"\" \"shapes.fas\" \"AREA\" \"Generic function\" \"\" "
       "\"0shapes.fas\" \"\" 1 NIL :LIBRARY)"},
      {"(find-method (f \"AREA\") nil (list (find-class (intern \"CIRCLE\"))))",
       "(\"Method (CIRCLE)\" \"Method AREA (CIRCLE)\" \"AREA\" \"\" \"shapes.fas\" \"AREA\" \"Method (CIRCLE)\" \"\" "
       "\"0shapes.fas\" \"\" 1 T :LIBRARY)"},
      {"(find-method (f \"AREA\") '(:around) (list (find-class (intern \"CIRCLE\"))))",
       "(\"Method :AROUND (CIRCLE)\" \"Method AREA :AROUND (CIRCLE)\" \"AREA\" \"\" \"shapes.fas\" \"AREA\" "
       "\"Method :AROUND (CIRCLE)\" \"\" \"0shapes.fas\" \"\" 1 T :LIBRARY)"},
      {"(find-class (intern \"SQUARE\"))",
       "(\"Class\" \"Class SQUARE\" \"SQUARE\" \"\" \"own.lisp\" \"SQUARE\" \"Class\" \"\" \"0own.lisp\" \"\" 1 NIL NIL)"},
      {"(model:symbol-language-element (intern \"NUMBER\") 'model::vx-built-in-class)",
       "(\"Built-in class\" \"Built-in class REAL\" \"REAL\" \"\" \"built-in\" \"REAL\" \"Built-in class\" \"\" \"1\" \"\" 1 "
       "NIL :BUILT-IN-CLASS)"},
      {op("TWICE"),
       "(\"Macro\" \"Macro TWICE\" \"TWICE\" \"\" \"shapes.fas\" \"TWICE\" \"Macro\" \"\" \"0shapes.fas\" \"\" 1 NIL :LIBRARY)"},
      {op("THRICE"),
       "(\"Macro\" \"Macro THRICE\" \"THRICE\" \"\" \"own.lisp\" \"THRICE\" \"Macro\" \"\" \"0own.lisp\" \"\" 1 NIL NIL)"},
      {op("IF"),
       "(\"Special operator\" \"Special operator IF\" \"IF\" \"\" \"built-in\" \"IF\" \"Special operator\" \"\" \"1\" \"\" 1 "
       "NIL :SPECIAL-OPERATOR)"},
      {var("*LIMIT*"),
       "(\"Global variable\" \"Global variable *LIMIT*\" \"*LIMIT*\" \"2\" \"shapes.fas\" \"*LIMIT*\" \"Global variable\" "
       "\"2\" \"0shapes.fas\" \"\" 1 NIL :LIBRARY)"},
      {var("*COUNTER*"),
       "(\"Global variable\" \"Global variable *COUNTER*\" \"*COUNTER*\" \"\" \"own.lisp\" \"*COUNTER*\" \"Global variable\" "
       "\"\" \"0own.lisp\" \"\" 1 NIL NIL)"},
      {var("+BIG+"),
       "(\"Constant variable\" \"Constant variable +BIG+\" \"+BIG+\" \"\" \"built-in\" \"+BIG+\" \"Constant variable\" \"\" "
       "\"1\" \"\" 1 NIL :CONSTANT-VARIABLE)"},
      {var("COUNT-SO-FAR"),
       "(\"Listener variable\" \"Listener variable COUNT-SO-FAR\" \"COUNT-SO-FAR\" \"\" \"built-in\" \"COUNT-SO-FAR\" "
       "\"Listener variable\" \"\" \"1\" \"\" 1 NIL :LISTENER-VARIABLE)"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed element text tells which row
  // failed.
  for (const auto& [element, expected] : cases) EXPECT_EQ(texts(element), expected) << element;
  // A host function a library put under a course symbol is listed as a built-in function.
  library("(cl:defun helper (x) x)", "#p\"/c/ELTEST/library/shapes.fas\"");
  // HELPER is loaded with the library's path but made by cl:defun instead of model:defvxfun, so
  // the path does not show: its source reads "built-in". It also differs from the built-in +
  // above, which is traceable.
  EXPECT_EQ(host("(let ((e (model:symbol-language-element (intern \"HELPER\") 'model::vx-operator)))"
                 "  (list (model:le-title e) (model:le-source-text e) (model:le-cannot-undefine-p e) (model:le-traceable-p e)))"),
            "(\"Function HELPER\" \"built-in\" :BUILT-IN NIL)");
  // Traced elements say so and sort first.
  EXPECT_EQ(host("(progn (model:trace-fun (f \"OWN\")) (list (model:le-traced-p-text (f \"OWN\")) (model:le-traced-p-sort-key (f \"OWN\"))))"),
            "(\"Y\" 0)");
}

TEST_F(Elements, KindsAndOperatorKinds) {
  // A symbol without an operator gives NIL here and no error, so callers can use this function as
  // a test. The case form further down signals an error for the same symbol.
  EXPECT_EQ(host("(mapcar #'model:vx-operator-kind (mapcar #'intern '(\"FACT\" \"AREA\" \"TWICE\" \"IF\" \"NOWHERE\")))"),
            "(MODEL:VX-FUNCTION MODEL::VX-MESSAGE MODEL::VX-MACRO MODEL::VX-SPECIAL-OPERATOR NIL)");
  // The four branches are told apart by position only: special operator, macro, function, message.
  // The symbols are listed in that same order, so a swapped pair of branches would show up in the
  // result.
  EXPECT_EQ(host("(mapcar (lambda (s) (model:vx-operator-kind-case (intern s) :sop :macro :function :message)) "
                 "'(\"IF\" \"TWICE\" \"FACT\" \"AREA\"))"),
            "(:SOP :MACRO :FUNCTION :MESSAGE)");
  // The numbers only have to differ from one another; none may come back, since a symbol that is
  // no operator selects no branch.
  EXPECT_EQ(host("(model:vx-operator-kind-case (intern \"NOWHERE\") 1 2 3 4)"),
            "ERROR: Error: Symbol NOWHERE is not an operator. ");
  // A method's kind is a list of the method marker, its qualifiers and its specializer classes.
  // The last test of this file passes a list of the same shape to le-undefine-as to pick out one
  // method. The classes are mapped to their names here so that the result prints predictably.
  EXPECT_EQ(host("(let ((k (model:le-kind (find-method (f \"AREA\") '(:around) (list (find-class (intern \"CIRCLE\")))))))"
                 "  (list (eq (first k) 'language:method) (second k) (mapcar #'class-name (third k))))"),
            "(T (:AROUND) (CIRCLE))");
  // The proxy is printed inside a list, so its own print method has to do the work. It shows the
  // symbol without a package prefix, and the outer quotes appear because the result is itself a
  // string.
  EXPECT_EQ(host("(format nil \"~a\" (list (cl:make-instance 'model:vx-operator-proxy :symbol (intern \"TWICE\"))))"),
            "\"(#<VX-OPERATOR-PROXY TWICE>)\"");
}

TEST_F(Elements, ElementsOfASymbolWritersAndProxies) {
  // A function and, in VX-SETF, a writer messyears with two methods.
  library("(model:defvxfun years (x) x)"
          "(model:defvxclass person () ((years :initarg :years :vx-writer vx-setf::years)))"
          "(model:defvxclass pet () ((years :initarg :years :vx-writer vx-setf::years)))",
          ":listener");
  // One symbol collects elements from two places: the function YEARS and the writer stored under
  // VX-SETF, shown as (SETF YEARS). A writer method takes the new value first, hence the leading T
  // in (T PET). Methods come newest first, so PET, defined last, precedes PERSON.
  EXPECT_EQ(host("(mapcar #'model:le-title (model:symbol-language-elements (intern \"YEARS\")))"),
            "(\"Function YEARS\" \"Generic function (SETF YEARS)\" \"Method (SETF YEARS) (T PET)\" "
            "\"Method (SETF YEARS) (T PERSON)\")");
  // The same newest-first order: the SHAPE method comes from the second text, and within the
  // library the :AROUND method was defined after the plain CIRCLE one.
  EXPECT_EQ(host("(mapcar #'model:le-title (model:symbol-language-elements (intern \"AREA\")))"),
            "(\"Generic function AREA\" \"Method AREA (SHAPE)\" \"Method AREA :AROUND (CIRCLE)\" \"Method AREA (CIRCLE)\")");
  // Proxies are made anew and are equal elements; the reference list keeps the first ones.
  EXPECT_EQ(host("(let* ((a (model:symbol-language-elements (intern \"*LIMIT*\")))"
                 "       (b (model:symbol-language-elements (intern \"*LIMIT*\")))"
                 "       (u (model:le-unify-list (append b (list (f \"FACT\"))) a)))"
                 "  (list (eq (first a) (first b)) (model:le-equal-p (first a) (first b)) (eq (first u) (first a))"
                 "        (eq (second u) (f \"FACT\"))"
                 "        (model:le-equal-p (first a) (cl:make-instance 'model:vx-operator-proxy :symbol (intern \"*LIMIT*\")))))"),
            "(NIL T T T NIL)");
  // The course's elements, and those of one file.
  EXPECT_EQ(host("(sort (mapcar #'model:le-title (model:course-language-elements *course* :file #p\"/c/ELTEST/src/own.lisp\")) "
                 "#'string<)"),
            "(\"Class SQUARE\" \"Function OWN\" \"Generic function SIDE\" \"Global variable *COUNTER*\" \"Macro THRICE\" "
            "\"Method AREA (SHAPE)\" \"Method SIDE (SQUARE)\")");
  // Without :file the list also covers the language's own operators. Functions can be found with
  // MEMBER because the object itself is the element, but IF is represented by a proxy made for the
  // call, so it has to be found by its symbol.
  EXPECT_EQ(host("(let ((all (model:course-language-elements *course*))) "
                 "(list (and (member #'language:+ all) t) (and (member (f \"FACT\") all) t) "
                 "(and (find (intern \"IF\") all :key (lambda (e) (and (model:vx-symbol-proxy-p e) (model:symbol-proxy-symbol e)))) t)))"),
            "(T T T)");
}

TEST_F(Elements, LocationsDocumentationAndSyntax) {
  // The location can be asked for by element or by symbol. A bare symbol is taken as an operator,
  // as with TWICE, so variables and classes must name their namespace. The result is a property
  // list in which :LECTURE appears only when the definition gave one, as *LIMIT* did with lecture
  // 2.
  EXPECT_EQ(host("(list (model:le-definition-location (f \"FACT\")) (model:le-definition-location (intern \"TWICE\"))"
                 "      (model:le-definition-location (intern \"*LIMIT*\") 'model::vx-variable)"
                 "      (model:le-definition-location (intern \"SQUARE\") 'model::vx-class))"),
            "((:SOURCE #P\"/c/ELTEST/library/shapes.fas\") (:SOURCE #P\"/c/ELTEST/library/shapes.fas\") "
            "(:LECTURE 2 :SOURCE #P\"/c/ELTEST/library/shapes.fas\") (:SOURCE #P\"/c/ELTEST/src/own.lisp\"))");
  // The setter writes where the reader reads; a built-in class has no place for it.
  EXPECT_EQ(host("(progn (setf (model:le-definition-location (intern \"TWICE\")) '(:source :listener :lecture 7 :lecture 1))"
                 "  (list (model:le-lecture (model:symbol-language-element (intern \"TWICE\") 'model::vx-operator))"
                 "        (get (intern \"TWICE\") 'model::vx-operator-definition-location)))"),
            "(7 (:SOURCE :LISTENER :LECTURE 7 :LECTURE 1))");
  EXPECT_EQ(host("(setf (model:le-definition-location (find-class 'real)) nil)"),
            "ERROR: Trying to set definition-location of built-in-class");
  // Each kind keeps its documentation elsewhere, and one reader has to find them all: the string
  // in a function or method definition, the one inside a macro's vx-fun form, the :documentation
  // option of a variable, and the property that SetUp put on COUNT-SO-FAR.
  EXPECT_EQ(host("(mapcar #'model:le-documentation (list (f \"FACT\") (find-method (f \"AREA\") nil (list (find-class (intern \"CIRCLE\"))))"
                 "  (model:symbol-language-element (intern \"TWICE\") 'model::vx-operator)"
                 "  (model:symbol-language-element (intern \"BIND\") 'model::vx-operator)"
                 "  (model:symbol-language-element (intern \"*LIMIT*\") 'model::vx-variable)"
                 "  (model:symbol-language-element (intern \"COUNT-SO-FAR\") 'model::vx-variable)))"),
            "(\"Factorial of N.\" \"Area of a circle.\" \"Doubles X.\" \"Binds listener variable var to the value of "
            "expr. Cannot be used inside named functions..\" \"The limit.\" \"So far.\")");
  // The value is written through the language's setter and read back through the standard
  // DOCUMENTATION function, so both must use the same place. FACT is read as well to show that the
  // operator namespace works by the same route.
  EXPECT_EQ(host("(progn (setf (model:le-documentation (intern \"COUNT-SO-FAR\") 'model::vx-variable) \"Renamed.\")"
                 "  (list (documentation (intern \"COUNT-SO-FAR\") 'model::vx-variable)"
                 "        (documentation (intern \"FACT\") 'model::vx-operator)))"),
            "(\"Renamed.\" \"Factorial of N.\")");
  // The syntax is a call form made of the name and its parameters; for a macro the parameters are
  // those of its vx-fun form. An unknown symbol gives NIL, not an error.
  EXPECT_EQ(host("(format nil \"~a|~a|~a\" (model:symbol-syntax (intern \"FACT\")) (model:symbol-syntax (intern \"TWICE\"))"
                 " (model:symbol-syntax (intern \"NOWHERE\")))"),
            "\"(FACT N)|(TWICE X)|NIL\"");
}

TEST_F(Elements, WhatCannotBeUndefinedSaysWhy) {
  // AREA is the row to watch. Its SHAPE method comes from own.lisp and could go, so the message
  // names the next method in listing order, the library's :AROUND one, instead of the generic
  // function that was passed in. The second "Error:" is part of the expected report; the message
  // for 5 has none.
  const std::pair<std::string, const char*> cases[] = {
      {op("+"), "ERROR: Error: Cannot undefine built-in Function +. "},
      {op("FACT"), "ERROR: Error: Cannot undefine Function FACT because it is defined in a library. "},
      {op("IF"), "ERROR: Error: Cannot undefine Special operator IF. "},
      {op("AREA"), "ERROR: Error: Cannot undefine Method AREA :AROUND (CIRCLE) because it is defined in a library. "},
      {var("+BIG+"), "ERROR: Error: Cannot undefine Constant variable +BIG+. "},
      {var("COUNT-SO-FAR"), "ERROR: Error: Cannot undefine Listener variable COUNT-SO-FAR. "},
      {"(model:symbol-language-element (intern \"NUMBER\") 'model::vx-built-in-class)",
       "ERROR: Error: Cannot undefine Built-in class REAL. "},
      {"(find-class 'language:function)", "ERROR: Error: Cannot undefine built-in Class FUNCTION. "},
      {"5", "ERROR: Unknown language element"},
  };
  // Errors come back as text, so one refusal does not stop the loop. The rows share one course, so
  // an element removed by mistake would still be missing at the check below.
  for (const auto& [element, expected] : cases) EXPECT_EQ(host("(model:le-undefine " + element + ")"), expected) << element;
  // Nothing was removed.
  EXPECT_EQ(host("(list (fboundp 'language:+) (fboundp (intern \"FACT\")) (length (clos:generic-function-methods (f \"AREA\"))))"),
            "(T T 3)");
}

TEST_F(Elements, UndefiningByKind) {
  // The function object alone is passed, so undefining has to get from the object back to the
  // symbol whose binding is removed.
  EXPECT_EQ(host("(progn (model:le-undefine (f \"OWN\")) (fboundp (intern \"OWN\")))"), "NIL");
  // A macro's definition is spread over properties of its symbol. All three must be cleared along
  // with the binding, or the symbol would go on showing the syntax and source of a macro that no
  // longer exists.
  EXPECT_EQ(host("(progn (model:le-undefine (model:symbol-language-element (intern \"THRICE\") 'model::vx-operator))"
                 "  (list (fboundp (intern \"THRICE\")) (mapcar (lambda (p) (get (intern \"THRICE\") p))"
                 "    '(model::vx-macro-function model::vx-syntax model::vx-operator-definition-location))))"),
            "(NIL (NIL NIL NIL))");
  // The variable ends up unbound, yet its location property stays, unlike the macro's above. The
  // property is reduced to T so that the check does not depend on its contents.
  EXPECT_EQ(host("(progn (model:le-undefine (model:symbol-language-element (intern \"*COUNTER*\") 'model::vx-variable))"
                 "  (list (boundp (intern \"*COUNTER*\")) (and (get (intern \"*COUNTER*\") 'model::vx-variable-definition-location) t)))"),
            "(NIL T)");
  // A class takes its accessors with it.
  EXPECT_EQ(host("(progn (model:le-undefine (find-class (intern \"SQUARE\")))"
                 "  (list (find-class (intern \"SQUARE\") nil) (fboundp (intern \"SIDE\"))))"),
            "(NIL NIL)");
  // The last method takes its message with it.
  library("(model:defvxmethod volume ((s shape)) 1)", ":listener");
  // VOLUME has a single method, so the first in the list is also the last one left.
  EXPECT_EQ(host("(progn (model:le-undefine (first (clos:generic-function-methods (f \"VOLUME\")))) (fboundp (intern \"VOLUME\")))"),
            "NIL");
  // A message whose methods can all be undefined goes with them.
  library("(model:defvxmethod mass ((s shape)) 1) (model:defvxmethod mass ((c circle)) 2)", ":listener");
  // The generic function is passed directly, with both methods still in place; the caller need not
  // remove them one by one.
  EXPECT_EQ(host("(progn (model:le-undefine (f \"MASS\")) (fboundp (intern \"MASS\")))"), "NIL");
  // One built-in method keeps the message and all its methods.
  library("(model:defvxmethod weight ((s shape)) 1)", ":listener");
  // A location of nil leaves the method without a source, which makes it count as built-in. The
  // two methods therefore need separate library calls, each with its own location.
  library("(model:defvxmethod weight ((c circle)) 2)", "nil");
  // The error names the method that blocks the removal, not the message that was asked for. Every
  // method has to be checked before the first is removed, or the SHAPE method would already be
  // gone when the CIRCLE one is refused.
  EXPECT_EQ(host("(model:le-undefine (f \"WEIGHT\"))"), "ERROR: Error: Cannot undefine built-in Method WEIGHT (CIRCLE). ");
  EXPECT_EQ(host("(length (clos:generic-function-methods (f \"WEIGHT\")))"), "2");
}

TEST_F(Elements, UndefiningWhatAReadOnlyFileDefinedWarns) {
  // A form rather than a #p literal, because the application data directory is known only at run
  // time. The text is spliced in twice: as the location of the definitions, and below as the
  // location being evaluated.
  const std::string read_only = "(pathname (model::app-data-path \"courses/2025/ELTEST/src/given.lisp\"))";
  // Two functions are needed because the first half of the test removes GIVEN; GIVEN-TOO is left
  // for the silent case.
  library("(model:defvxfun given (x) x) (model:defvxfun given-too (x) x)", read_only);
  // HANDLER-BIND with MUFFLE-WARNING records the warning and lets le-undefine carry on, so the
  // message and the removal can be checked together. HANDLER-CASE would leave the form at the
  // warning, before the function was gone.
  EXPECT_EQ(host("(let (warnings) (handler-bind ((warning (lambda (w) (push (princ-to-string w) warnings) (muffle-warning w))))"
                 "  (model:le-undefine (f \"GIVEN\"))) (list warnings (fboundp (intern \"GIVEN\"))))"),
            "((\"Warning: Undefining Function GIVEN defined in read-only source file \\\"given.lisp\\\". \") NIL)");
  // While a read-only file is being evaluated, its own undefinitions do not warn.
  EXPECT_EQ(host("(let (warnings) (handler-bind ((warning (lambda (w) (push (princ-to-string w) warnings) (muffle-warning w))))"
                 "  (let ((model:*definition-location* (list :source " + read_only + ")))"
                 "    (model:le-undefine (f \"GIVEN-TOO\")))) warnings)"),
            "NIL");
}

TEST_F(Elements, ARedefinitionReplacesThePreviousElementWithAWarning) {
  auto warned = [](const std::string& form) {
    // The result is the list of warning texts, newest first, or NIL if there were none; the value
    // of the form itself is dropped. The listener is bound as the current location, as if the new
    // definition were typed there.
    return host("(let (warnings) (handler-bind ((warning (lambda (w) (push (princ-to-string w) warnings) (muffle-warning w))))"
                "  (let ((model:*definition-location* '(:source :listener))) " + form + ")) warnings)");
  };
  // One name for each outcome: a macro, a function, and a generic function with two methods.
  library("(model:defvxmacro shade (model:vx-fun shade language:function (x) x))"
          "(model:defvxfun hue (x) x)"
          "(model:defvxmethod tint ((s shape)) 1) (model:defvxmethod tint ((c circle)) 2)",
          ":listener");
  // The last argument is the kind about to be defined. A macro giving way to a message changes
  // kind, so the user is told.
  EXPECT_EQ(warned("(model:le-undefine-as-with-warning (intern \"SHADE\") 'model::vx-operator 'language:message)"),
            "(\"Warning: Previously defined Macro SHADE was undefined. \")");
  // For a generic function the warning speaks of its methods, since they are what is lost: here
  // the two for SHAPE and CIRCLE.
  EXPECT_EQ(warned("(model:le-undefine-as-with-warning (intern \"TINT\") 'model::vx-operator 'language:function)"),
            "(\"Warning: All previously defined methods for Generic function TINT were undefined. \")");
  // A function replaced by a function is an ordinary redefinition and stays silent.
  EXPECT_EQ(warned("(model:le-undefine-as-with-warning (intern \"HUE\") 'model::vx-operator 'language:function)"), "NIL");
  // HUE is gone too: the kind decides only whether there is a warning, not whether the old
  // definition is removed.
  EXPECT_EQ(host("(mapcar #'fboundp (mapcar #'intern '(\"SHADE\" \"TINT\" \"HUE\")))"), "(NIL NIL NIL)");
  // Undefining as a method finds the method by qualifiers and specializers.
  EXPECT_EQ(host("(progn (model:le-undefine-as (intern \"AREA\") (list 'language:method nil (list (find-class (intern \"SHAPE\")))))"
                 "  (mapcar #'model:le-title (model:le-message-methods (f \"AREA\"))))"),
            "(\"Method AREA :AROUND (CIRCLE)\" \"Method AREA (CIRCLE)\")");
}

}  // namespace
