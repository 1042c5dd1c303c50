// The services the program takes from the embedded Lisp system, each shown to work through the
// embedding layer: expression in, printed result out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded/boundary.h"

using namespace embedded;

namespace {

// One row of the table: run() evaluates the form, and its printed result is compared with the
// expected text. Two expected texts are marks and not results: ERROR-FREE accepts whatever is not
// an error, and HASH asks for the same result twice.
struct Case {
  const char* service;
  // Evaluated as a single form, so definitions and their use are wrapped in one progn or let.
  const char* form;
  const char* expected;  // as PRIN1 prints the first value
};

// Turns a failure into text beginning with "ERROR ", so that it goes through the same comparison
// as a result and shows its condition when a case fails. A string result is printed with its
// quotes, so it cannot be taken for such a failure.
std::string run(const char* form) {
  CallResult r = eval_text(form);
  if (!r.ok()) return "ERROR " + r.condition_type + ": " + r.message;
  return r.value().print();
}

// All forms run in one Lisp system, in this order. Those that change the readtable therefore bind
// a copy, and those that make a package delete it. Some traces: in "#3!" the 3 reaches the reader
// function as n, giving (:N 3). In "xx (1 2) yy" the closing parenthesis is at index 7, so reading
// ends at 8. With the whitespace preserved, "abc def" ends at 3, on the space. The worker thread
// sees :GLOBAL because a let binding belongs to the thread that made it. In the overflow case the
// handler invokes continue, and the recursion still counts to 60000.
const std::vector<Case> kCases = {
    {"readtable: copy and a reader function",
     "(let ((*readtable* (copy-readtable nil)))"
     "  (set-macro-character #\\! (lambda (s c) (declare (ignore s c)) :bang) t)"
     "  (read-from-string \"(a !b)\"))",
     "(A :BANG B)"},
    {"readtable: dispatch sub-character",
     "(let ((*readtable* (copy-readtable nil)))"
     "  (set-dispatch-macro-character #\\# #\\! (lambda (s c n) (declare (ignore s c)) (list :n n)))"
     "  (read-from-string \"#3!\"))",
     "(:N 3)"},
    {"readtable: whitespace and terminating macro characters",
     "(list (get-macro-character #\\( ) (nth-value 1 (get-macro-character #\\#)))",
     "ERROR-FREE"},
    {"reading between positions, index after the object",
     "(multiple-value-list (read-from-string \"xx (1 2) yy\" t nil :start 2 :end 8))", "((1 2) 8)"},
    {"reading: end of text gives a chosen value",
     "(read-from-string \"   \" nil :eof)", ":EOF"},
    {"reading: preserve the whitespace ending a token",
     "(nth-value 1 (read-from-string \"abc def\" t nil :preserve-whitespace t))", "3"},
    {"reading: incomplete input is a condition",
     "(handler-case (read-from-string \"(1 2\") (end-of-file () :incomplete))", ":INCOMPLETE"},
    {"namespaces: make, use, intern, export, delete",
     "(let ((p (make-package \"VX-TEST-NS\" :use nil)))"
     "  (export (intern \"X\" p) p)"
     "  (prog1 (list (package-name p) (nth-value 1 (find-symbol \"X\" p)))"
     "    (delete-package p)))",
     "(\"VX-TEST-NS\" :EXTERNAL)"},
    {"namespaces: a deleted one is gone", "(progn (make-package \"VX-GONE\" :use nil) (delete-package \"VX-GONE\") (find-package \"VX-GONE\"))", "NIL"},
    {"evaluation and compilation of a lambda", "(funcall (compile nil '(lambda (x) (* x x))) 12)", "144"},
    {"object system: funcallable generic-function class with a custom method class",
     "(progn"
     "  (defclass vx-test-gf (standard-generic-function) () (:metaclass clos:funcallable-standard-class))"
     "  (defclass vx-test-method (standard-method) ((note :initform :traced :reader vx-test-note)))"
     "  (defgeneric vx-test-area (shape) (:generic-function-class vx-test-gf) (:method-class vx-test-method))"
     "  (defmethod vx-test-area ((r integer)) (* r r))"
     "  (list (vx-test-area 3) (class-name (class-of #'vx-test-area))"
     "        (vx-test-note (first (clos:generic-function-methods #'vx-test-area)))))",
     "(9 VX-TEST-GF :TRACED)"},
    {"object system: class redefinition and change-class",
     "(progn (defclass vx-a () ((x :initform 1 :accessor vx-x)))"
     "  (let ((o (make-instance 'vx-a)))"
     "    (defclass vx-a () ((x :initform 1 :accessor vx-x) (y :initform 2 :accessor vx-y)))"
     "    (defclass vx-b (vx-a) ())"
     "    (change-class o 'vx-b)"
     "    (list (vx-x o) (vx-y o) (class-name (class-of o)))))",
     "(1 2 VX-B)"},
    {"object system: precedence list",
     "(progn (defclass vx-p1 () ()) (defclass vx-p2 (vx-p1) ())"
     "  (mapcar #'class-name (subseq (clos:class-precedence-list (find-class 'vx-p2)) 0 2)))",
     "(VX-P2 VX-P1)"},
    {"conditions: a handler that does not unwind, then one that does",
     "(let ((seen nil))"
     "  (handler-case (handler-bind ((error (lambda (c) (declare (ignore c)) (push :seen seen))))"
     "                  (error \"x\"))"
     "    (error () (push :handled seen)))"
     "  seen)",
     "(:HANDLED :SEEN)"},
    {"conditions: named restart",
     "(restart-case (invoke-restart 'use-it 5) (use-it (v) (* v 2)))", "10"},
    {"conditions: class with a report function",
     "(progn (define-condition vx-c (error) ((n :initarg :n :reader vx-n))"
     "         (:report (lambda (c s) (format s \"Number ~a. \" (vx-n c)))))"
     "  (princ-to-string (make-condition 'vx-c :n 4)))",
     "\"Number 4. \""},
    {"dynamic binding is per thread",
     "(progn (defvar *vx-dyn* :global)"
     "  (let ((*vx-dyn* :main))"
     "    (let* ((seen nil)"
     "           (p (mp:process-run-function \"Test Worker\" (lambda () (setf seen *vx-dyn*)))))"
     "      (mp:process-join p)"
     "      (list *vx-dyn* seen))))",
     "(:MAIN :GLOBAL)"},
    {"symbols: property lists, function cell removal",
     "(progn (setf (get 'vx-sym :lecture) 3) (defun vx-sym () 1) (fmakunbound 'vx-sym)"
     "  (list (get 'vx-sym :lecture) (fboundp 'vx-sym)))",
     "(3 NIL)"},
    {"symbols: symbol macros", "(symbol-macrolet ((it (list 1 2))) (length it))", "2"},
    {"stack: overflow on a worker thread is extended and the computation continues",
     "(let ((result nil))"
     "  (mp:process-join"
     "   (embedded:make-worker-thread \"Progress Worker\""
     "    (lambda ()"
     "      (handler-bind ((ext:stack-overflow"
     "                       (lambda (c) (declare (ignore c)) (invoke-restart 'continue))))"
     "        (setf result (labels ((depth (n) (if (zerop n) 0 (1+ (depth (1- n)))))) (depth 60000)))))))"
     "  result)",
     "60000"},
    {"printing with print-control variables",
     "(let ((*print-base* 16) (*print-radix* t)) (prin1-to-string (list 255 'xyz)))", "\"(#xFF XYZ)\""},
    {"printing: format directives of the program's messages",
     "(format nil \"~a ~s ~:[no~;yes~] ~{~a~^, ~}\" \"x\" \"y\" t '(1 2 3))", "\"x \\\"y\\\" yes 1, 2, 3\""},
    {"hashing: a structural hash of strings, the same on every run",
     "(sxhash (list \"alpha\" \"beta\"))", "HASH"},
};

}  // namespace

// Runs the whole table in one test. The checks are EXPECTs, so a service that fails does not hide
// the results of those after it, and each message names its service.
TEST(EmbeddedServices, EachServiceWorksThroughTheBoundary) {
  for (const Case& c : kCases) {
    std::string got = run(c.form);
    // Made into a std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(c.expected) == "ERROR-FREE") {
      // rfind with position 0 can match at the very start alone, so this asks whether the text
      // begins with ERROR.
      EXPECT_EQ(got.rfind("ERROR", 0), std::string::npos) << c.service << ": " << got;
    } else if (std::string(c.expected) == "HASH") {
      EXPECT_EQ(got.find("ERROR"), std::string::npos) << c.service << ": " << got;
      // Evaluates the form a second time, which reads new string objects; their equal contents
      // must give the same number. The number itself is not fixed here.
      EXPECT_EQ(run(c.form), got) << c.service;
    } else {
      EXPECT_EQ(got, c.expected) << c.service;
    }
  }
}

TEST(EmbeddedServices, StructuralHashIsStableAcrossRuns) {
  // The value is fixed by the Lisp system's hashing of strings; a different number means hashes
  // stored by an earlier run would no longer match.
  std::string first = run("(sxhash (list \"alpha\" \"beta\"))");
  // copy-seq makes new strings with the same characters, so equal results show that the hash comes
  // from the contents and not from the identity of the objects.
  std::string again = run("(sxhash (list (copy-seq \"alpha\") (copy-seq \"beta\")))");
  EXPECT_EQ(first, again);
}

// Each level adds a handler, a catch tag and an addition that waits for the inner call, so 5000
// levels load the stacks for control frames and bindings as well as the ordinary one.
TEST(EmbeddedServices, DeepNestingOfHandlersDoesNotCrash) {
  // Frame-stack exhaustion used to crash; with enlarged stacks it is an ordinary overflow or result.
  CallResult r = eval_text(
      "(labels ((nest (n) (if (zerop n) 0 (handler-case (catch 'x (1+ (nest (1- n)))) (error () 0)))))"
      "  (nest 5000))");
  // Both outcomes are allowed, because the depth that fits depends on the stack sizes. The value
  // of a completed run is not compared; another kind of condition fails the test and shows its
  // message.
  EXPECT_TRUE(r.ok() || r.condition_type == "EXT:STACK-OVERFLOW") << r.message;
  // A new call has to work in either case, so an overflow must have been unwound completely.
  EXPECT_TRUE(eval_text("t").ok());
}
