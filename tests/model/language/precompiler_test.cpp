// The precompiler: the shape of precompiled code, made names, branches, sweeping, the extension
// points and their reset at a course load, the switch, and that evaluating the precompiled form
// gives the value of the original.
#include <gtest/gtest.h>

#include "model/language/course_session.h"

using namespace course_session;

namespace {

// Small functions whose results are easy to trace: (g 2) is 20, (h 20) is 21, and F adds up any
// number of arguments. NOISY returns its argument and counts the call, so a lost or repeated
// evaluation shows. TWICE puts its argument form into the expansion two times. Host operators
// carry the cl: prefix because a course package does not see them by their bare names.
const char* kLibrary = R"lisp(
(model:defvxfun g (x) (* x 10))
(model:defvxfun h (x) (+ x 1))
(model:defvxfun p (x) (< x 5))
(model:defvxfun f (cl:&rest xs) (cl:apply #'+ xs))
(cl:defvar *calls* 0)
(model:defvxfun noisy (x) (cl:incf *calls*) x)
(model:defvxmacro twice (model:vx-fun twice language:function (x) (cl:list 'f x x)))
)lisp";

class Precompiler : public ::testing::Test {
 protected:
  // The order matters: the library is loaded into the course opened just before it, and the
  // helpers defined last work on that course through *COURSE*. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    open_course("PCTEST", 2);
    library(kLibrary, "#p\"/c/PCTEST/library/base.fas\"");
    // SHAPE makes expected texts independent of the real made names: it walks the result and keeps
    // a table, so the first made name it meets becomes N1, the next N2, and a repeated one keeps
    // its number. BOTH-VALUES sets the counter to 0 before each of its two evaluations and reads
    // it right after, giving a list of both values followed by both counts.
    embedded::CallResult r = embedded::eval_text(R"((progn
      (defun course-form (text)
        ;; Read as a course library's code is: in the course package, with the standard syntax.
        (model::with-course-package *course*
          (let ((*readtable* (copy-readtable nil)) (*read-eval* nil))
            (read-from-string text))))
      ;; The precompiled form printed with its made names numbered in order of appearance.
      (defun shape (text)
        (let ((names '()) (*print-pretty* nil))
          (labels ((walk (x) (cond ((model:pc-gensym-p x)
                                    (or (cdr (assoc x names))
                                        (let ((n (intern (format nil "N~d" (1+ (length names))))))
                                          (push (cons x n) names) n)))
                                   ((consp x) (cons (walk (car x)) (walk (cdr x))))
                                   (t x))))
            (model::with-course-package *course*
              (handler-case (prin1-to-string (walk (model:precompile (course-form text))))
                (error (c) (format nil "ERROR: ~a" c)))))))
      ;; The values of the original and of the precompiled form, and how often NOISY ran in each.
      (defun both-values (text)
        (let* ((form (course-form text))
               (counter (intern "*CALLS*" (model::course-package *course*))))
          (model::with-course-package *course*
            (setf (symbol-value counter) 0)
            (let* ((original (eval form)) (original-calls (symbol-value counter)))
              (setf (symbol-value counter) 0)
              (let ((precompiled (eval (model:precompile form))))
                (list original precompiled original-calls (symbol-value counter)))))))
      (defun same-p (v)
        (and (equal (first v) (second v)) (= (third v) (fourth v))))
      t))", kPackage);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(host("(model:set-use-precompiler-p t)"), "T");
  }
  // The switch is global state of the Lisp system, not of the fixture. TearDown also runs when an
  // ASSERT has cut a test short, so the precompiler is on again for whatever runs next.
  void TearDown() override { host("(model:set-use-precompiler-p t)"); }
};

// The text is passed as a Lisp string object and not pasted into a form, so it needs no escaping.
// Errors while reading or precompiling are caught inside SHAPE and begin with "ERROR: ";
// "UNCAUGHT: " marks a condition that got past that handler.
std::string shape(const std::string& text) {
  embedded::CallResult r = embedded::call(kPackage, "SHAPE", {embedded::make_string(text)});
  return r.ok() ? r.value().to_utf8() : "UNCAUGHT: " + r.message;
}

TEST_F(Precompiler, ShapesOfPrecompiledCode) {
  // Nested calls are bound from the inside out and from left to right, which keeps the order of
  // evaluation; variables and constants stay where they are. In (f (g (h x)) 2) the call of H
  // becomes N1, G of N1 becomes N2, and the outer call remains as the body. TWICE yields two
  // bindings of (G X), as its argument was copied before any binding was made.
  const std::pair<const char*, const char*> cases[] = {
      {"x", "X"},
      {"5", "5"},
      {"(f x 1)", "(F X 1)"},
      {"(f (g x) (h y))", "(MODEL:PC-LET* ((N1 (G X)) (N2 (H Y))) (F N1 N2))"},
      {"(f (g (h x)) 2)", "(MODEL:PC-LET* ((N1 (H X)) (N2 (G N1))) (F N2 2))"},
      // The bindings of a branch stay inside it; the test is bound before the conditional.
      {"(if (p x) (f (g x)) y)", "(MODEL:PC-LET* ((N1 (P X))) (IF N1 (MODEL:PC-LET* ((N2 (G X))) (F N2)) Y))"},
      {"(if x (g x) (h x))", "(IF X (G X) (H X))"},
      // A taught macro is expanded before normalization.
      {"(twice (g x))", "(MODEL:PC-LET* ((N1 (G X)) (N2 (G X))) (F N1 N2))"},
      {"(if x 1)", "ERROR: Error: Incorrect number of arguments to IF: (X 1). "},
      {"((g) 1)", "ERROR: Error: (G) is not a symbol in expression ((G) 1). "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shape(text), expected) << text;
  // Made names are uninterned, named after their origin, and remember it.
  EXPECT_EQ(host("(let ((n (model:pc-gensym)) (m (model:pc-gensym (intern \"X\"))))"
                 "  (list (symbol-package n) (subseq (symbol-name n) 0 10) (subseq (symbol-name m) 0 5)"
                 "        (model:pc-gensym-p m) (model:pc-gensym-p (intern \"X\"))"
                 "        (model:pc-sym-from (model:pc-gensym m)) (model:pc-sym-from (intern \"X\"))))"),
            "(NIL \"CN-GENSYM-\" \"CN-X-\" T NIL X X)");
}

TEST_F(Precompiler, SequencesAndBindingsAreFlattened) {
  // The value of (NOISY 1) is not used, yet its binding stays, since dropping it would drop the
  // call. The last form becomes the body.
  EXPECT_EQ(shape("(model:pc-progn (noisy 1) (g 2))"), "(MODEL:PC-LET* ((N1 (NOISY 1))) (G 2))");
  EXPECT_EQ(shape("(model:pc-let* ((a (g x)) (b (h a))) (f a b))"),
            "(MODEL:PC-LET* ((N1 (G X)) (N2 (H N1))) (F N1 N2))");
  // Sequential scoping: the second A sees the first, the body sees the second.
  EXPECT_EQ(shape("(model:pc-let* ((a (g x)) (a (h a))) (f a))"),
            "(MODEL:PC-LET* ((N1 (G X)) (N2 (H N1))) (F N2))");
}

TEST_F(Precompiler, UnusedBindingsWithoutEffectAreSwept) {
  // G is not listed as removable: its unused binding stays.
  EXPECT_EQ(shape("(model:pc-let* ((unused (g x))) (h y))"), "(MODEL:PC-LET* ((N1 (G X))) (H Y))");
  // The list is consulted at each precompilation, so this push changes the outcome for the same
  // text tested just above. The checks before and after it must keep their places.
  EXPECT_EQ(host("(progn (push (intern \"G\") model:*pc-sweepable-operators*) t)"), "T");
  // With its last binding gone the PC-LET* disappears as well, leaving the bare body.
  EXPECT_EQ(shape("(model:pc-let* ((unused (g x))) (h y))"), "(H Y)");
  // Being listed is not enough for removal: the name is used in the body, so the binding of G
  // stays.
  EXPECT_EQ(shape("(model:pc-let* ((used (g x))) (h used))"), "(MODEL:PC-LET* ((N1 (G X))) (H N1))");
  // Constants and variables need no listing, because evaluating them has no effect to lose.
  EXPECT_EQ(shape("(model:pc-progn 1 2 x)"), "X");
}

TEST_F(Precompiler, EvaluatingThePrecompiledFormGivesTheSameValue) {
  // Two rows worked through: in the one that binds A twice, a is 20, b is 21, the second a is 41,
  // and the sum is 41 + 21 + 41 = 103. In the row with three NOISY calls around IF, 9 is not below
  // 5, so the second branch gives 2 and the total is 10 + 2 = 12, with three calls counted in each
  // version.
  const char* expressions[] = {
      "(f (g 1) (h 2))",
      "(f (g (h 3)) (h (g 4)) 5)",
      "(if (p 3) (f (g 1) 2) (h 9))",
      "(if (p 7) (f (g 1) 2) (h (h 9)))",
      "(twice (h (g 2)))",
      "(model:pc-let* ((a (g 2)) (b (h a)) (a (f a b))) (f a b (noisy a)))",
      "(model:pc-progn (noisy 1) (noisy 2) (f (noisy 3)))",
      "(f (noisy (g 1)) (if (p (noisy 9)) 0 (noisy (h 1))))",
      "(* (+ 1 2) (- 10 (/ 8 2)))",
  };
  for (const char* text : expressions) {
    embedded::CallResult r = embedded::call(kPackage, "BOTH-VALUES", {embedded::make_string(text)});
    ASSERT_TRUE(r.ok()) << text << ": " << r.message;
    // SAME-P compares the values with EQUAL, so 12 and 12.0 would differ, and then the two call
    // counts. The counts catch a form that was evaluated twice or left out even where the value
    // came out right.
    embedded::CallResult same = embedded::call(kPackage, "SAME-P", {r.value()});
    ASSERT_TRUE(same.ok()) << same.message;
    EXPECT_FALSE(same.value().is_nil()) << text << " -> " << r.value().print();
  }
}

// The optimizer answers through its continuation: K receives a new operator and its arguments,
// here PC-MOVE and 0. For any other argument CALL-NEXT-METHOD hands the expression on, which is
// why (g 1) in the next check remains a call.
TEST_F(Precompiler, ExtensionPointsAndTheirResetAtACourseLoad) {
  // An optimizer of a course: (G 0) is known to be 0.
  EXPECT_EQ(host("(progn (eval `(defmethod model:optimize-compound-expr ((op (eql ',(intern \"G\"))) args out k)"
                 "   (if (eql (first args) 0) (funcall k 'model:pc-move 0) (call-next-method)))) t)"),
            "T");
  // The optimized value is bound to the name the argument already has.
  EXPECT_EQ(shape("(f (g 0) (g 1))"), "(MODEL:PC-LET* ((N1 0) (N2 (G 1))) (F N1 N2))");
  // Expandable operators are macro-expanded by the embedded system.
  EXPECT_EQ(host("(progn (eval `(defmacro ,(intern \"INC\") (x) (list ',(intern \"H\") x)))"
                 "       (push (intern \"INC\") model:*vx-expandable-operators*) t)"),
            "T");
  // Expansion comes before naming: (inc (g 1)) first becomes (h (g 1)), and then G and H are bound
  // in turn. No trace of INC is left.
  EXPECT_EQ(shape("(f (inc (g 1)))"), "(MODEL:PC-LET* ((N1 (G 1)) (N2 (H N1))) (F N2))");
  // Looking a made name up.
  EXPECT_EQ(host("(let* ((a (model:pc-gensym)) (b (model:pc-gensym)) (out (list (cons b a) (cons a 42))))"
                 "  (list (model:out-lookup b out) (model:out-lookup (intern \"X\") out)))"),
            "(42 X)");
  // A made name without an entry is an error, while an ordinary symbol such as X above is returned
  // as it is. Just the first ten characters are compared, because the rest of the message is not
  // fixed here.
  EXPECT_EQ(host("(handler-case (model:out-lookup (model:pc-gensym) nil) (error (c) (subseq (princ-to-string c) 0 10)))"),
            "\"pc-gensym \"");
  // A new course load starts without the previous course's extensions.
  open_course("PCTEST2", 1);
  // The two method counts are what remains after the reset, so the optimizer defined for G above
  // has to be gone. Giving either generic function another built-in method means raising its
  // number here.
  EXPECT_EQ(host("(list model:*vx-expandable-operators* model:*pc-sweepable-operators*"
                 "      (length (clos:generic-function-methods #'model:optimize-compound-expr))"
                 "      (length (clos:generic-function-methods #'model:normalize-special-compound-expr)))"),
            "(NIL NIL 1 4)");
}

TEST_F(Precompiler, FreeVariablesAndSubstitution) {
  // Names come in order of first appearance and once each. Operators are not variables, so F, G
  // and H are absent; A and B are bound by the PC-LET*, and only X is needed from outside for
  // them.
  EXPECT_EQ(host("(model:pc-expr-free-vars (course-form \"(f x (g y) 1 (model:pc-let* ((a x) (b a)) (h b z)))\"))"),
            "(X Y Z)");
  // Bindings are sequential: Y is computed before X is bound again, so its X is replaced, while
  // the X in the body belongs to the inner binding and has to stay.
  EXPECT_EQ(host("(model:pc-expr-substitute (intern \"NEW\") (intern \"X\") "
                 "(course-form \"(f x (model:pc-let* ((y x) (x 1)) (g x y)))\"))"),
            "(F NEW (MODEL:PC-LET* ((Y NEW) (X 1)) (G X Y)))");
  // X also stands in the last list, and the result is unchanged: names in that list are shielded
  // from the substitution.
  EXPECT_EQ(host("(model:pc-exprs-substitute 1 (intern \"X\") (list (intern \"X\")) (list (intern \"X\")))"), "(X)");
  // The parameters A and B are bound, but the default value C of the optional one is evaluated
  // inside the function and counts as free, just like D in the body.
  EXPECT_EQ(host("(model:lambda-list-and-body-free-vars (course-form \"(a cl:&optional (b c))\") (course-form \"((f a b d))\"))"),
            "(C D)");
}

TEST_F(Precompiler, SwitchedOffByThePreference) {
  // The switch is the program's "Optimize" preference of the precompiler.
  EXPECT_EQ(host("(list (model:set-use-precompiler-p nil) (model:use-precompiler-p) (eval 'model::+precompiler-optimize-p+))"),
            "(NIL NIL NIL)");
  // With the switch off the precompiler signals an error and does not hand the form back
  // unchanged. That holds even for the bare variable in the next check, which would need no
  // change.
  EXPECT_EQ(shape("(f (g x))"), "ERROR: Precompiler turned off. ");
  EXPECT_EQ(shape("x"), "ERROR: Precompiler turned off. ");
  EXPECT_EQ(host("(progn (model:set-use-precompiler-p t) (list (model:use-precompiler-p) (eval 'model::+precompiler-optimize-p+)))"),
            "(T T)");
}

}  // namespace
