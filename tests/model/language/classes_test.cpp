// Classes of the taught language: accessor methods from slot options, slot specifiers, writer
// names, class redefinition and the built-in class translations.
#include <gtest/gtest.h>

#include "model/language/language_test_support.h"

using namespace language_test;

namespace {

// PERSON covers the three kinds of accessor: readers, a setter and a writer. COLLECTING-WARNINGS
// records each warning's text and muffles it, so the newest stands first in *warnings*; pretty
// printing is off so that long messages are not broken into lines. DEFCLASS-TRANSLATED takes slots
// with the options a student writes, translates them and evaluates the class definition, which
// lets a test see the translation, the class and the warnings together.
const char* kLibrary = R"lisp(
(defvxclass person (vx-object)
  ((age :initarg :age :vx-reader age :vx-setter set-age :vx-writer vx-setf::age)
   (name :initarg :name :initform "anonymous" :vx-reader (name full-name))))
(defvar *warnings* '())  ; the message of each warning, without the class's prefix
(defmacro collecting-warnings (&body body)
  `(handler-bind ((warning (lambda (w)
                             (push (let ((*print-pretty* nil))
                                     (apply #'format nil (simple-condition-format-control w)
                                            (simple-condition-format-arguments w)))
                                   *warnings*)
                             (muffle-warning w))))
     ,@body))
(defun defclass-translated (name slots)
  (collecting-warnings
    (eval `(defvxclass ,name () ,(check-and-translate-slot-specifiers slots)))))
)lisp";

// The library is loaded anew for each test, after the test package is set up. Within one test the
// cases run in order and share their definitions, so a later case may rely on a class, method or
// variable that an earlier one made; reordering them can change the results.
class Classes : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_test_package();
    load_library(kLibrary);
  }
};

TEST_F(Classes, AccessorsAreTaughtMethods) {
  // The setter takes the object first and returns it, which is why EQ gives T. The writer takes
  // the value first, as SETF functions do, and returns the value: writing 40 gives 40, and the
  // reader then gives 40 too. Only the object argument is specialized, so the writer's
  // specializers are T and PERSON. One slot may have several readers, as NAME and FULL-NAME show.
  expect_cases({
      {"(age (make-instance 'person :age 30))", "30"},
      {"(let ((p (make-instance 'person :age 30))) (list (eq (set-age p 31) p) (age p)))", "(T 31)"},
      {"(let ((p (make-instance 'person :age 30))) (list (vx-setf::age 40 p) (age p)))", "(40 40)"},
      {"(let ((p (make-instance 'person))) (list (name p) (full-name p)))",
       "(\"anonymous\" \"anonymous\")"},
      {"(list #'age #'vx-setf::age)", "(#<GENERIC-FUNCTION AGE> #<GENERIC-FUNCTION (SETF AGE)>)"},
      {"(clos:generic-function-lambda-list #'set-age)", "(OBJ VAL)"},
      {"(clos:generic-function-lambda-list #'vx-setf::age)", "(VAL OBJ)"},
      {"(class-name (class-of (first (clos:generic-function-methods #'age))))", "LANGUAGE:METHOD"},
      {"(mapcar #'class-name (clos:method-specializers (first (clos:generic-function-methods #'vx-setf::age))))",
       "(T PERSON)"},
      {"(class-name (class-of (find-class 'person)))", "VX-CLASS"},
      {"(model::definition-location (find-class 'person))", "(:SOURCE :LISTENER :LECTURE 4)"},
      {"(mapcar #'class-name (model::vx-inspectable-class-precedence-list (find-class 'person)))",
       "(PERSON)"},
  });
}

TEST_F(Classes, AccessorsPushTheirMethodLabelAndCanBeTraced) {
  // The :AROUND methods return the call stack next to the value of the next method, which makes
  // the pushed label visible. The writer's one must be removed before tracing: with it in place,
  // the call would return a list instead of 3, and the trace line checked below would end in that
  // list.
  expect_cases({
      {"(progn (defvxmethod age :around ((p person)) (list *vx-call-stack* (call-next-method)))"
       "  (age (make-instance 'person :age 1)))",
       "(((AGE :AROUND (PERSON))) 1)"},
      // A writer's label shows its name as (SETF s).
      {"(progn (defvxmethod vx-setf::age :around (v (p person)) (list *vx-call-stack* (call-next-method)))"
       "  (vx-setf::age 7 (make-instance 'person)))",
       "((((SETF AGE) :AROUND (T PERSON))) 7)"},
      {"(progn (remove-method #'vx-setf::age (find-method #'vx-setf::age '(:around) (list (find-class t) (find-class 'person))))"
       "  (vx-setf::age 8 (make-instance 'person)))",
       "8"},
      {"(progn (trace-fun #'vx-setf::age) (vx-setf::age 3 (make-instance 'person)))", "3"},
  });
  // The object prints with its address; the rest of the lines is fixed.
  const std::string lines = show("(trace-lines)");
  // rfind with position 0 can match only at the start, so this is a prefix test. The leading quote
  // is there because show prints the string readably, and VAL comes before OBJ as in the writer's
  // lambda list.
  EXPECT_EQ(lines.rfind("\" -> function (SETF AGE): VAL: 3, OBJ: #<PERSON ", 0), 0u)
      << lines;
  EXPECT_NE(lines.find(">\n <- function (SETF AGE): 3\""), std::string::npos) << lines;
}

// A message of readers reads the slot without dispatch; every outcome is the one the reader's own
// method gives: values of several classes, errors with the reader's label, wrong arguments.
TEST_F(Classes, ReadersGiveWhatTheirMethodsGive) {
  // CHILD inherits the AGE reader, while OTHER adds a method of its own to the same message.
  // REPORTED reads the call stack in HANDLER-BIND, which runs before the stack is unwound; in the
  // HANDLER-CASE clause the bindings of the failed call would already be gone. A text without an
  // address is kept whole, since SEARCH then gives NIL and SUBSEQ runs to the end.
  load_library(R"lisp(
(defvxclass child (person) ((toy :initarg :toy :vx-reader toy)))
(defvxclass other (vx-object) ((age :initarg :age :vx-reader age)))
(defun reported (expression)
  ;; The error's class, the call stack where it was signalled and its text up to an address.
  (let ((stack :none))
    (handler-case (handler-bind ((error (lambda (c) (declare (ignore c)) (setf stack *vx-call-stack*))))
                    (eval expression))
      (error (c) (let ((text (princ-to-string c)))
                   (list (type-of c) stack (subseq text 0 (search " 0x" text))))))))
)lisp");
  // The first case mixes three classes in one run, so a slot position remembered for one class
  // must not be used for another. An unbound AGE of a CHILD still carries the label (AGE
  // (PERSON)), because the method belongs to PERSON. Where no method is entered, for a wrong class
  // or a wrong count, the stack is NIL. The last case puts a failing call between two good ones to
  // show that the failure leaves the reader working.
  expect_cases({
      {"(let ((p (make-instance 'person :age 30)) (c (make-instance 'child :age 5 :toy 'car))"
       "      (o (make-instance 'other :age 99)))"
       "  (list (age p) (age c) (age o) (age p) (age c) (toy c) (name c) (age o)))",
       "(30 5 99 30 5 CAR \"anonymous\" 99)"},
      {"(reported '(age (make-instance 'person)))",
       "(UNBOUND-SLOT ((AGE (PERSON))) \"The slot AGE in the object #<PERSON\")"},
      {"(reported '(age (make-instance 'child)))",
       "(UNBOUND-SLOT ((AGE (PERSON))) \"The slot AGE in the object #<CHILD\")"},
      {"(reported '(age 5))",
       "(SIMPLE-ERROR NIL \"Generic function: AGE. No primary method given arguments: ((5) NIL)\")"},
      {"(reported '(age))",
       "(MODEL::VX-SIMPLE-ERROR NIL \"Error: Function AGE called with wrong number of arguments. Arguments: (). \")"},
      {"(reported '(age (make-instance 'person :age 1) 2))",
       "(MODEL::VX-SIMPLE-ERROR NIL \"Error: Function AGE called with wrong number of arguments. Arguments: (#<PERSON\")"},
      {"(let ((p (make-instance 'person :age 1)))"
       "  (list (age p) (handler-case (age p 2) (error () :wrong)) (age p)))",
       "(1 :WRONG 1)"},
  });
  // Traced, a reader shows its lines again; untraced, it reads as before.
  EXPECT_EQ(show("(let ((c (make-instance 'child :age 7))) (age c) (trace-fun #'age) (list (age c) (progn (untrace-fun #'age) (age c))))"),
            "(7 7)");
  // Of the three calls of AGE, only the second is made while it is traced. Its argument is a CHILD
  // although the method is PERSON's, and the address between the two checked pieces is left out.
  const std::string lines = show("(trace-lines)");
  EXPECT_EQ(lines.rfind("\" -> function AGE: OBJ: #<CHILD ", 0), 0u) << lines;
  EXPECT_NE(lines.find(">\n <- function AGE: 7\""), std::string::npos) << lines;
}

// A call of a message with the wrong number of arguments reads as the student's error, whatever
// the classes of the arguments and whatever the message's entry has remembered from earlier calls.
TEST_F(Classes, WrongArgumentCountsOfMessagesReadAsTheStudentsError) {
  // TRANSLATED leaves through RETURN-FROM inside the handler, so the condition is translated while
  // the failed call is still active. An expression that signals nothing gives :NO-ERROR, which can
  // match none of the expected texts. *P* is global because the expressions are passed quoted and
  // evaluated elsewhere, out of reach of a local variable.
  load_library(R"lisp(
(defvxclass child (person) ((toy :initarg :toy :vx-reader toy)))
(defvxclass other (vx-object) ((age :initarg :age :vx-reader age)))
(defvxmethod greet ((p person)) (list :hello p))
(defvxmethod meet ((p person) q) (list p q))
(defvar *p* (make-instance 'person :age 30))
(defun translated (expression)
  ;; What the listener shows for the error of EXPRESSION, up to the first object's address.
  ;; Translated where it is signalled, as the listener does, while what it names still exists.
  (block translated
    (handler-bind ((error (lambda (c)
                            (let ((text (princ-to-string (model::translate-condition c))))
                              (return-from translated (subseq text 0 (search " 0x" text)))))))
      (eval expression)
      :no-error)))
)lisp");
  // Every entry has seen several classes, setters and writers have run, both messages answered.
  ASSERT_EQ(show("(let ((c (make-instance 'child :age 5 :toy 'car)) (o (make-instance 'other :age 9)))"
                 "  (list (age *p*) (age c) (age o) (toy c) (name c) (eq (set-age c 6) c) (vx-setf::age 7 *p*)"
                 "        (first (greet c)) (second (meet *p* 2)) (age *p*) (age c)))"),
            "(30 5 9 CAR \"anonymous\" T 7 :HELLO 2 7 6)") << "fixture";
  const std::string wrong = "Error: Function ~a called with wrong number of arguments. Arguments: ~a. ";
  // `name` is the operator as the message prints it, so a writer appears as (SETF AGE).
  // `arguments` is the printed list, broken off at the first PERSON because the actual text ends
  // before the address. Calls such as (greet 1 2) are wrong in both count and class, and the count
  // is what must be reported; (greet 1), with the right count, gets the other message further
  // down.
  struct Call {
    const char* expression;
    const char* name;
    const char* arguments;
  };
  // Twice: what the first round left in the dispatch's caches changes nothing.
  for (int round = 0; round < 2; ++round)
  for (const Call& call : std::vector<Call>{
           {"(age)", "AGE", "()"},
           {"(age 1 2)", "AGE", "(1 2)"},
           {"(age *p* 2)", "AGE", "(#<PERSON"},
           {"(toy)", "TOY", "()"},
           {"(set-age)", "SET-AGE", "()"},
           {"(set-age 1 2 3)", "SET-AGE", "(1 2 3)"},
           {"(vx-setf::age)", "(SETF AGE)", "()"},
           {"(vx-setf::age 1 *p* 3)", "(SETF AGE)", "(1 #<PERSON"},
           {"(greet)", "GREET", "()"},
           {"(greet 1 2)", "GREET", "(1 2)"},
           {"(greet *p* 2)", "GREET", "(#<PERSON"},
           {"(meet)", "MEET", "()"},
           {"(meet *p* 2 3)", "MEET", "(#<PERSON"},
           {"(meet 1 2 3)", "MEET", "(1 2 3)"},
       }) {
    // Each replace fills the first ~a still left, so the name has to go in before the arguments.
    std::string expected = wrong;
    expected.replace(expected.find("~a"), 2, call.name);
    expected.replace(expected.find("~a"), 2, call.arguments);
    // The text is compared up to the first object's address.
    if (const auto object = expected.find("#<PERSON"); object != std::string::npos)
      expected.erase(object + 8);
    // For (vx-setf::age 1 *p* 3) the expected text ends in "Arguments: (1 #<PERSON": the eight
    // characters of #<PERSON stay and the closing ". " of the template is cut off. The expression
    // is quoted so that it is evaluated inside TRANSLATED, where the handler is in place, and the
    // outer quotes match the readable printing of a string.
    EXPECT_EQ(show(std::string("(translated '") + call.expression + ")"), "\"" + expected + "\"")
        << call.expression << " in round " << round;
  }
  // The right number of arguments that no method takes is the student's error too.
  expect_cases({
      {"(translated '(greet 1))", "\"Error: Generic function GREET has no method for the argument 1. \""},
      {"(translated '(age 1))", "\"Error: Generic function AGE has no method for the argument 1. \""},
  });
}

TEST_F(Classes, SlotSpecifiersTranslateOrFailWithTheirMessages) {
  // An :accessor becomes a reader and a writer, a :property a reader and a SET- setter. Names of
  // the same kind are gathered in one list in the order given, so Y and Z both end up under
  // :VX-READER, while :INITFORM passes through. The failures fall into two kinds: (x :reader) and
  // (x 1 2) are not lists of keyword and value pairs at all, so the whole specification is named,
  // whereas (x :default 1) is well formed and only its unknown property is named.
  expect_cases({
      {"(check-and-translate-slot-specifiers '(x (y :accessor y :property z :initform 1)))",
       "(X (Y :VX-READER (Y Z) :VX-WRITER (VX-SETF::Y) :VX-SETTER (SET-Z) :INITFORM 1))"},
      {"(check-and-translate-slot-specifiers '((x :reader a :setter b :reader c)))",
       "((X :VX-READER (A C) :VX-SETTER (B)))"},
      {"(check-and-translate-slot-specifiers '((x :reader 5)))",
       "ERROR: Error: Invalid form of slot reader: 5. "},
      {"(check-and-translate-slot-specifiers '((x :setter \"s\")))",
       "ERROR: Error: Invalid form of slot setter: \"s\". "},
      {"(check-and-translate-slot-specifiers '((x :accessor (a))))",
       "ERROR: Error: Invalid form of slot accessor: (A). "},
      {"(check-and-translate-slot-specifiers '((x :property 1)))",
       "ERROR: Error: Invalid form of slot property: 1. "},
      {"(check-and-translate-slot-specifiers '((x :reader)))",
       "ERROR: Error: Invalid form of slot specification: (X :READER). "},
      {"(check-and-translate-slot-specifiers '((x 1 2)))",
       "ERROR: Error: Invalid form of slot specification: (X 1 2). "},
      {"(check-and-translate-slot-specifiers '((x :default 1)))",
       "ERROR: Error: Invalid property :DEFAULT in slot spec (X :DEFAULT 1). "},
      {"(check-and-translate-slot-specifiers '(5))",
       "ERROR: Error: Slot specifier should be a symbol or list. Given: 5."},
  });
}

TEST_F(Classes, RedefinitionReplacesTheAccessors) {
  // The cases build on one another. The first BOX has W, H and SET-H; redefined with WIDTH alone,
  // it leaves W and SET-H unbound, and does so without a warning. The class's own :LECTURE 3 is
  // added after the location in force, giving both lectures. The next redefinition has no such
  // option and shows only the location bound around it, so nothing is carried over from the
  // earlier definition.
  expect_cases({
      {"(progn (defclass-translated 'box '((w :initarg :w :reader w :property h))) (w (make-instance 'box :w 1)))",
       "1"},
      {"(progn (defclass-translated 'box '((w :initarg :w :reader width))) (list (fboundp 'w) (fboundp 'set-h)))",
       "(NIL NIL)"},
      {"(width (make-instance 'box :w 2))", "2"},
      {"*warnings*", "NIL"},
      {"(progn (defvxclass box () ((w :initarg :w)) (:lecture 3)) (model::definition-location (find-class 'box)))",
       "(:SOURCE :LISTENER :LECTURE 4 :LECTURE 3)"},
      {"(let ((model:*definition-location* '(:source :listener :lecture 6)))"
       "  (defclass-translated 'box '((w :initarg :w :reader width)))"
       "  (model::definition-location (find-class 'box)))",
       "(:SOURCE :LISTENER :LECTURE 6)"},
  });
}

// A reader remembers where its slot lies; a superclass redefined with other slots moves the slot in
// every instance, old (updated when next touched) and new alike, and an unbound slot stays an error.
TEST_F(Classes, ReadersFollowTheSlotWhenASuperclassIsRedefined) {
  // GET-B is called twice on *OLD* so that the reader has a position to remember. BASE then gets Z
  // and Y ahead of A, which moves both A and B, and *OLD* is read only after *NEW*, when the
  // reader has already met the new layout. It must still give 1 and 2. Redefining DERIVED with C
  // ahead of B moves B once more. The last two cases check that an unbound slot is an error even
  // for a reader in use, and that the reader works after it.
  expect_cases({
      {"(progn (defvxclass base () ((a :initarg :a :vx-reader get-a)))"
       "  (defvxclass derived (base) ((b :initarg :b :vx-reader get-b)))"
       "  (defvar *old* (make-instance 'derived :a 1 :b 2))"
       "  (list (get-a *old*) (get-b *old*) (get-b *old*)))",
       "(1 2 2)"},
      {"(progn (defvxclass base () ((z :initform 'zz) (y :initform 'yy) (a :initarg :a :vx-reader get-a)))"
       "  (defvar *new* (make-instance 'derived :a 10 :b 20))"
       "  (list (get-a *new*) (get-b *new*) (get-a *old*) (get-b *old*) (get-b *new*) (get-b *old*)))",
       "(10 20 1 2 20 2)"},
      {"(progn (defvxclass derived (base) ((c :initform 'cc) (b :initarg :b :vx-reader get-b)))"
       "  (list (get-b *new*) (get-b (make-instance 'derived :b 30)) (get-a *old*)))",
       "(20 30 1)"},
      {"(handler-case (get-b (make-instance 'derived)) (error () :unbound))", ":UNBOUND"},
      {"(get-b (make-instance 'derived :b 4))", "4"},
  });
}

TEST_F(Classes, AnAccessorOverAnUnfittingOperatorUndefinesItWithAWarning) {
  // A reader takes one argument, so SIZE with one parameter fits and keeps its string method,
  // while WEIGHT with three loses its methods. A function or a macro of that name is replaced even
  // if, like SHADE, it takes one argument; the macro's property must go as well, or the name would
  // still count as a macro. *WARNINGS* gathers messages across cases, so it is emptied before each
  // case that follows one with a warning.
  expect_cases({
      // A message with a fitting lambda list is kept, with its other methods.
      {"(progn (defvxmethod size ((s string)) (length s))"
       "  (defclass-translated 'cup '((size :initarg :size :reader size)))"
       "  (list (size \"abc\") (size (make-instance 'cup :size 2)) *warnings*))",
       "(3 2 NIL)"},
      {"(progn (defvxmethod weight (a b c) (list a b c))"
       "  (defclass-translated 'bag '((weight :initarg :weight :reader weight)))"
       "  (list (weight (make-instance 'bag :weight 5)) *warnings*))",
       "(5 (\"All previously defined methods for Generic function WEIGHT were undefined. \"))"},
      {"(progn (setf *warnings* '()) (defvxfun colour (x y) (list x y))"
       "  (defclass-translated 'pen '((colour :initarg :colour :reader colour)))"
       "  (list (colour (make-instance 'pen :colour :red)) *warnings*))",
       "(:RED (\"Previously defined Function COLOUR was undefined. \"))"},
      {"(progn (setf *warnings* '())"
       "  (defvxmacro shade (vx-fun shade language::function (x) x))"
       "  (defclass-translated 'lamp '((shade :initarg :shade :reader shade)))"
       "  (list (shade (make-instance 'lamp :shade 1)) (get 'shade 'model::vx-macro-function) *warnings*))",
       "(1 NIL (\"Previously defined Macro SHADE was undefined. \"))"},
  });
}

TEST_F(Classes, WriterNamesAndBuiltInClassTranslations) {
  // Only symbols of VX-SETF turn into (SETF name); others come back unchanged. The table pairs a
  // taught name with a Lisp type, so with (NUMBER . REAL) NUMBER translates to REAL and REAL back
  // to NUMBER, while CONS, which has no entry, stays itself. The predicate accepts the taught name
  // and not the Lisp one. VX-CLASS-P returns the class itself rather than T, which is why
  // CLASS-NAME can be applied to its result.
  expect_cases({
      {"(to-setf-symbol 'age)", "VX-SETF::AGE"},
      {"(setf-symbol-to-function-name 'vx-setf::age)", "(SETF AGE)"},
      {"(setf-symbol-to-function-name 'age)", "AGE"},
      {"(vx-type->type 'number)", "NUMBER"},
      {"(let ((*built-in-classes-translations* '((number . real))))"
       "  (list (vx-type->type 'number) (type->vx-type 'real) (type->vx-type 'cons)"
       "        (vx-built-in-class-type-p 'number) (vx-built-in-class-type-p 'real)))",
       "(REAL NUMBER CONS T NIL)"},
      {"(list (class-name (vx-class-p 'person)) (vx-class-p 'no-such-class))", "(PERSON NIL)"},
  });
}

}  // namespace
