// File dependencies of a course through the real Lisp system: the topological sort, the graph and
// reasons built from file structs, the problems list, the processing of the graph with its restart,
// the reports for files that cannot be loaded, and the course callbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "embedded/boundary.h"

using namespace embedded;

namespace {

// The taught-language conditions belong to the evaluation layer. Where that layer is not part of
// the build, minimal forms with the same names and readers stand in, so that the reports can be
// checked; where it is, the real ones are used.
const char* kConditionStandIns = R"((progn
  (unless (find-class 'model::vx-serious-condition nil)
    (define-condition model::vx-condition (condition)
      ((pathname :initform (getf model::*definition-location* :source)
                 :reader model::vx-condition-pathname)))
    (define-condition model::vx-serious-condition (model::vx-condition serious-condition)
      ((call-stack :initform '(:stand-in-call-stack) :reader model::vx-call-stack)))
    (define-condition model::vx-simple-error (model::vx-serious-condition simple-error) ())
    (define-condition model::vx-warning (model::vx-condition warning) ()))
  (unless (fboundp 'model::vx-error)
    (setf (fdefinition 'model::vx-error)
          (lambda (control &rest arguments)
            (error 'model::vx-simple-error :format-control control :format-arguments arguments))))
  t))";

// Test helpers. A course is given as its files in course order, each (name loadp depends-on);
// a file "x" lives at "/course/src/x.lisp".
const char* kHelpers = R"((progn
  (defun dt-path (name) (format nil "/course/src/~a.lisp" name))
  (defun dt-name (path) (pathname-name path))
  (defun dt-nodes (files)
    (reverse (mapcar (lambda (file)
                       (destructuring-bind (name loadp depends-on) file
                         (model::make-dependency-node (dt-path name) depends-on loadp)))
                     files)))
  (defun dt-names-of-problem (problem)
    (if (eq (first problem) :cycle)
        problem
        (list* (first problem) (dt-name (second problem)) (cddr problem))))
  ;; Loads the way the course loader does: a file with a reason is reported, and the report is
  ;; answered by abandoning the file.
  (defun dt-load (files from)
    (let ((nodes (dt-nodes files)))
      (multiple-value-bind (graph reasons)
          (model::source-dependency-graph
           nodes
           (if from (list (dt-path from)) (mapcar (lambda (file) (dt-path (first file))) files))
           :loadp-only (not from))
        (let* ((reported '())
               (loaded (handler-bind ((model::vx-serious-condition
                                        #'model::map-dependees-continue))
                         (model::map-dependees
                          (lambda (path reason)
                            (when reason
                              (push (dt-name path) reported)
                              (model::course-signal-dependency-error path reason)))
                          graph reasons))))
          (format nil "~s~%~s~%~s~%~s~%~s~%~s"
                  (reverse (mapcar (lambda (entry) (dt-name (car entry))) graph))
                  (mapcar (lambda (entry) (mapcar #'dt-name entry)) graph)
                  (mapcar (lambda (entry) (cons (dt-name (car entry)) (cdr entry))) reasons)
                  (mapcar #'dt-name loaded)
                  (reverse reported)
                  (mapcar #'dt-names-of-problem (model::dependency-problems nodes)))))))
  t))";

class Dependencies : public ::testing::Test {
 protected:
  void SetUp() override {
    // The conditions come first because dt-load, defined by the second form, names
    // model::vx-serious-condition in a handler.
    for (const char* form : {kConditionStandIns, kHelpers}) {
      CallResult r = eval_text(form);
      // A failed assertion here leaves SetUp with a fatal failure, and GoogleTest then does not
      // run the test body, so no test goes on with half of its helpers.
      ASSERT_TRUE(r.ok()) << r.message;
    }
  }
};

// The first value of the form as PRIN1 writes it on one line, or the error that ended it.
std::string run(const std::string& form) {
  // The form is spliced in as the one argument of PRIN1-TO-STRING, so it must be a single
  // expression; further values are dropped unless the form collects them with MULTIPLE-VALUE-LIST.
  // Turning off pretty printing keeps long lists free of line breaks, which the literal
  // comparisons need. Strings keep their quotes, so the string "a" and the symbol A stay distinct
  // in the expected texts.
  CallResult r = eval_text("(let ((*print-pretty* nil)) (prin1-to-string " + form + "))");
  // An error comes back as ordinary text, so a comparison shows it as the actual result, and a
  // test may also expect it, as the one with "failing x" does.
  if (!r.ok()) return "ERROR " + r.condition_type + ": " + r.message;
  return r.value().to_utf8();
}

// Splits at newlines without keeping them. A newline at the very end adds no empty last line, and
// an empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------------------------
// The sort.

struct SortCase {
  // Shown when the case fails, to tell the rows of the table apart.
  const char* what;
  // A call of the local function ts, which exists only inside the FLET that the test puts around
  // it.
  const char* form;
  // The printed result: the sorted nodes, or :CYCLE or :INVALID-CHILD when the matching condition
  // was signalled.
  const char* expected;
};

// The prefix below leaves its FLET open, and the loop adds the form and the closing parenthesis.
// ts turns both sort conditions into keywords, so orders and failures can be compared as text in
// one table.
TEST_F(Dependencies, TopologicalSortOrdersNodesBeforeTheirChildren) {
  // CHILDREN-OF is an association list from a node to its children.
  const std::string sort =
      "(flet ((ts (nodes children-of &rest options)"
      "         (handler-case (apply #'utils::topological-sort nodes"
      "                              (lambda (n) (cdr (assoc n children-of :test #'equal)))"
      "                              options)"
      "           (utils::topological-sort-cycle () :cycle)"
      "           (utils::topological-sort-invalid-child () :invalid-child))))";
  // Two rows traced: with R having children Y and X, taking out R frees both, and they go ahead of
  // the waiting S, giving R Y X S. With D over C and B, and both of those over A, taking out C is
  // not enough to free A, since B is still a parent, so A comes last. In the row with key and
  // test, the node ("B" . 2) comes out as ("b" . 9): the result holds the object from the children
  // list, not the one from the nodes.
  const std::vector<SortCase> cases = {
      {"no nodes", "(ts '() '())", "NIL"},
      {"a with child b", "(ts '(a b) '((a b)))", "(A B)"},
      {"a with child b, given in the other order", "(ts '(b a) '((a b)))", "(A B)"},
      {"independent nodes keep their order", "(ts '(c a b) '())", "(C A B)"},
      {"after a node come its children, in their order",
       "(ts '(r s x y) '((r y x)))", "(R Y X S)"},
      {"a node waits until every parent is out",
       "(ts '(d c b a) '((d c b) (c a) (b a)))", "(D C B A)"},
      {"each the other's child", "(ts '(a b) '((a b) (b a)))", ":CYCLE"},
      {"a node that is its own child", "(ts '(a) '((a a)))", ":CYCLE"},
      {"a cycle behind a free node", "(ts '(c a b) '((a b) (b a)))", ":CYCLE"},
      {"a child outside the nodes", "(ts '(a b) '((a z)))", ":INVALID-CHILD"},
      {"a child taken out before is no longer there", "(ts '(a b) '((b a)))", "(B A)"},
      {"nodes compared through key and test",
       "(ts '((\"a\" . 1) (\"B\" . 2)) '(((\"a\" . 1) (\"b\" . 9)))"
       "    :key #'car :test #'equalp)",
       "((\"a\" . 1) (\"b\" . 9))"},
      {"default test is EQL: an equal but distinct string is not among the nodes",
       "(ts (list \"a\" \"b\") '((\"a\" \"b\")))", ":INVALID-CHILD"},
  };
  for (const SortCase& c : cases) {
    // The added parenthesis closes the FLET opened in the prefix.
    EXPECT_EQ(run(sort + c.form + ")"), c.expected) << c.what;
  }
}

// The random numbers start from a fixed seed, so each run sees the same 600 graphs of 0 to 8
// nodes, with at most 3 children per node. A child numbered below its parent is always kept, which
// cannot close a cycle; others are kept only when a further draw modulo 24 gives 0, which lets in
// cycles and the number n, which is no node. The LAMBDA around EQL means the same as EQL but is
// not a test hash tables know, so it forces the comparing path.
TEST_F(Dependencies, TopologicalSortGivesTheSameOrderForEveryKindOfTest) {
  // Tests that hash tables know take a counting path; any other test compares node by node. Both
  // must agree on many small graphs: with cycles, children outside the nodes, repeated children,
  // and children that are equal to a node without being the same object.
  const char* form = R"(
    (let ((seed 12345) (disagreements '()))
      (flet ((rnd (n) (setf seed (mod (+ (* seed 1103515245) 12345) 2147483648)) (mod seed n))
             (outcome (thunk)
               (handler-case (mapcar #'car (funcall thunk))
                 (utils::topological-sort-cycle () :cycle)
                 (utils::topological-sort-invalid-child () :invalid-child))))
        (dotimes (trial 600)
          (let* ((n (rnd 9))
                 (nodes (loop for i below n collect (list i)))
                 (table (make-hash-table)))
            (dolist (node nodes)
              (setf (gethash (car node) table)
                    (loop repeat (rnd 4)
                          for id = (rnd (+ n (if (zerop (rnd 6)) 1 0)))
                          when (or (< id (car node)) (zerop (rnd 24)))
                            collect (if (and (< id n) (zerop (rnd 2))) (nth id nodes) (list id)))))
            (let* ((children (lambda (node) (gethash (car node) table)))
                   (counted (outcome (lambda () (utils::topological-sort nodes children
                                                  :key #'car :test #'eql))))
                   (compared (outcome (lambda () (utils::topological-sort nodes children
                                                   :key #'car :test (lambda (a b) (eql a b)))))))
              (unless (equal counted compared)
                (push (list nodes counted compared) disagreements))))))
      disagreements))
  )";
  // Each disagreement is kept with its nodes and both outcomes, so a failure prints the graph's
  // nodes and the two answers instead of a bare mismatch. The kind of failure is compared too:
  // :CYCLE on one path and :INVALID-CHILD on the other would count.
  EXPECT_EQ(run(form), "NIL");
}

// Callers that handle plain ERROR must catch these conditions as well. The last form shows it in
// action: a single node that is its own child is caught by a clause for ERROR, and its exact type
// is then printed.
TEST_F(Dependencies, TopologicalSortConditionsAreErrors) {
  EXPECT_EQ(run("(list (subtypep 'utils::topological-sort-cycle 'error)"
                "      (subtypep 'utils::topological-sort-invalid-child 'error)"
                "      (handler-case (utils::topological-sort '(a) (lambda (n) (list n)))"
                "        (error (c) (type-of c))))"),
            "(T T UTILS::TOPOLOGICAL-SORT-CYCLE)");
}

// ---------------------------------------------------------------------------------------------
// Graphs of small courses: load order, graph entries, reasons, what loads, what is reported, and
// the problems list of the whole course.

struct GraphCase {
  const char* what;
  // Spliced in after a quote, so it is read as data and the names and keywords in it are not
  // evaluated.
  const char* files;  // in course order: (name loadp depends-on)
  // Asking for one file also turns off :loadp-only in dt-load, so the automatic-load flag of that
  // file does not matter.
  const char* from;   // the one file asked for, or nullptr for the files loaded automatically
  // Names in load order. dt-load derives this by reversing the graph, so a row whose order and
  // graph do not mirror each other can never pass.
  const char* order;
  // Last file to load first. Each entry is a file followed by its dependencies in reverse of the
  // order named: "f" on "x" and "y" gives ("f" "y" "x"). Missing names and links between the files
  // of a cycle do not appear.
  const char* graph;
  // Entries of a file name followed by its reason. A file has at most one in these cases, even
  // when several of its names are missing.
  const char* reasons;
  // Files whose function call ended normally, in the order processed. Files with a reason are
  // absent because the handler in dt-load answers their report by abandoning them.
  const char* loaded;
  // Files that were handed a reason, in the order met. A file that is missing from both this and
  // the loaded list was skipped because something it depends on was abandoned.
  const char* reported;
  // Taken over all the nodes, whatever was asked for, so it may name files that the graph leaves
  // out. A cycle appears as a bare (:CYCLE) without a file.
  const char* problems;
};

// How the columns fit together, on the cycle of two: "a" and "b" need each other and "c" needs
// "a". The links inside the cycle are dropped, so "b" and "a" stand in the graph without
// dependencies and both carry :CYCLE. Both are reported and abandoned, "c" is then skipped without
// a report because "a" is gone, so nothing loads, while the problems list holds the cycle once.
// NIL in a column is the empty list.
const std::vector<GraphCase> kGraphCases = {
    {"chain of explicit dependencies",
     R"((("a" t ()) ("b" t ("a")) ("c" t ("b"))))", nullptr,
     R"(("a" "b" "c"))", R"((("c" "b") ("b" "a") ("a")))", "NIL",
     R"(("a" "b" "c"))", "NIL", "NIL"},
    {"first file on :PREVIOUS has no previous file; the others are skipped silently",
     R"((("a" t :previous) ("b" t :previous) ("c" t :previous)))", nullptr,
     R"(("a" "b" "c"))", R"((("c" "b") ("b" "a") ("a")))", R"((("a" :NO-PREVIOUS-FILE)))",
     "NIL", R"(("a"))", R"(((:NO-PREVIOUS-FILE "a")))"},
    {"first file depending on nothing, later ones on :PREVIOUS",
     R"((("a" t ()) ("b" t :previous) ("c" t :previous)))", nullptr,
     R"(("a" "b" "c"))", R"((("c" "b") ("b" "a") ("a")))", "NIL",
     R"(("a" "b" "c"))", "NIL", "NIL"},
    {":PREVIOUS passes over a file not loaded automatically",
     R"((("a" t ()) ("b" nil ()) ("c" t :previous)))", nullptr,
     R"(("a" "c"))", R"((("c" "a") ("a")))", "NIL",
     R"(("a" "c"))", "NIL", "NIL"},
    {"dependencies load in the order named, even when not loaded automatically",
     R"((("x" nil ()) ("y" nil ()) ("f" t ("x" "y"))))", nullptr,
     R"(("x" "y" "f"))", R"((("f" "y" "x") ("y") ("x")))", "NIL",
     R"(("x" "y" "f"))", "NIL", "NIL"},
    {"the order named wins over the course order",
     R"((("y" nil ()) ("x" nil ()) ("f" t ("x" "y"))))", nullptr,
     R"(("x" "y" "f"))", R"((("f" "y" "x") ("y") ("x")))", "NIL",
     R"(("x" "y" "f"))", "NIL", "NIL"},
    {"diamond",
     R"((("a" t ()) ("b" t ("a")) ("c" t ("a")) ("d" t ("b" "c"))))", nullptr,
     R"(("a" "b" "c" "d"))", R"((("d" "c" "b") ("c" "a") ("b" "a") ("a")))", "NIL",
     R"(("a" "b" "c" "d"))", "NIL", "NIL"},
    {"diamond naming its sides the other way round",
     R"((("a" t ()) ("b" t ("a")) ("c" t ("a")) ("d" t ("c" "b"))))", nullptr,
     R"(("a" "c" "b" "d"))", R"((("d" "b" "c") ("b" "a") ("c" "a") ("a")))", "NIL",
     R"(("a" "c" "b" "d"))", "NIL", "NIL"},
    {"independent files load in course order",
     R"((("p" t ()) ("q" t ()) ("r" t ())))", nullptr,
     R"(("p" "q" "r"))", R"((("r") ("q") ("p")))", "NIL",
     R"(("p" "q" "r"))", "NIL", "NIL"},
    {"a missing dependency: reported, its dependants skipped silently, unrelated files load",
     R"((("a" t ()) ("m" t ("missing")) ("n" t ("m")) ("u" t ())))", nullptr,
     R"(("a" "m" "n" "u"))", R"((("u") ("n" "m") ("m") ("a")))",
     R"((("m" :FILE-NOT-FOUND "missing")))", R"(("a" "u"))", R"(("m"))",
     R"(((:FILE-NOT-FOUND "m" "missing")))"},
    {"several missing names: the reason names the first listed, the problems all",
     R"((("a" t ()) ("f" t ("p" "a" "q"))))", nullptr,
     R"(("a" "f"))", R"((("f" "a") ("a")))", R"((("f" :FILE-NOT-FOUND "p")))",
     R"(("a"))", R"(("f"))", R"(((:FILE-NOT-FOUND "f" "p") (:FILE-NOT-FOUND "f" "q")))"},
    {"names are matched without regard to case",
     R"((("Lists" nil ()) ("f" t ("LISTS"))))", nullptr,
     R"(("Lists" "f"))", R"((("f" "Lists") ("Lists")))", "NIL",
     R"(("Lists" "f"))", "NIL", "NIL"},
    {"a cycle of two, and a file depending on it skipped silently",
     R"((("a" t ("b")) ("b" t ("a")) ("c" t ("a"))))", nullptr,
     R"(("b" "a" "c"))", R"((("c" "a") ("a") ("b")))",
     R"((("b" :CYCLE) ("a" :CYCLE)))", "NIL", R"(("b" "a"))", "((:CYCLE))"},
    {"a cycle of three, a file depending on it, and an independent file",
     R"((("a" t ("c")) ("b" t ("a")) ("c" t ("b")) ("d" t ("b")) ("e" t ())))", nullptr,
     R"(("a" "c" "b" "d" "e"))", R"((("e") ("d" "b") ("b") ("c") ("a")))",
     R"((("c" :CYCLE) ("b" :CYCLE) ("a" :CYCLE)))", R"(("e"))", R"(("a" "c" "b"))",
     "((:CYCLE))"},
    {"a file depending on itself",
     R"((("a" t ("a")) ("b" t ())))", nullptr,
     R"(("a" "b"))", R"((("b") ("a")))", R"((("a" :CYCLE)))", R"(("b"))", R"(("a"))",
     "((:CYCLE))"},
    {"a cycle with a missing name is reported as the cycle",
     R"((("a" t ("b" "gone")) ("b" t ("a"))))", nullptr,
     R"(("a" "b"))", R"((("b") ("a")))", R"((("b" :CYCLE) ("a" :CYCLE)))", "NIL",
     R"(("a" "b"))", R"(((:FILE-NOT-FOUND "a" "gone") (:CYCLE)))"},
    {"problems of files outside the load count; their reasons do not",
     R"((("a" nil :previous) ("b" t ()) ("c" nil ("zz"))))", nullptr,
     R"(("b"))", R"((("b")))", "NIL", R"(("b"))", "NIL",
     R"(((:NO-PREVIOUS-FILE "a") (:FILE-NOT-FOUND "c" "zz")))"},
    {"no file loaded automatically: nothing loads, yet the problems count every file",
     R"((("a" nil ()) ("b" nil :previous)))", nullptr,
     "NIL", "NIL", "NIL", "NIL", "NIL", R"(((:NO-PREVIOUS-FILE "b")))"},
    {"a file asked for loads with its dependencies, automatic load or not",
     R"((("x" nil ()) ("f" nil ("x")) ("g" t ())))", "f",
     R"(("x" "f"))", R"((("f" "x") ("x")))", "NIL", R"(("x" "f"))", "NIL", "NIL"},
    {"a file asked for on :PREVIOUS depends on the nearest earlier automatic one",
     R"((("a" t ()) ("b" nil ()) ("c" nil :previous)))", "c",
     R"(("a" "c"))", R"((("c" "a") ("a")))", "NIL", R"(("a" "c"))", "NIL", "NIL"},
    {"a file named twice in one list is one dependency, a missing name one problem",
     R"((("a" t ()) ("f" t ("a" "gone" "A" "Gone"))))", nullptr,
     R"(("a" "f"))", R"((("f" "a") ("a")))", R"((("f" :FILE-NOT-FOUND "gone")))", R"(("a"))",
     R"(("f"))", R"(((:FILE-NOT-FOUND "f" "gone")))"},
};

// All six columns come from one call of dt-load, so the graph that is checked is the same one that
// was processed.
TEST_F(Dependencies, GraphsOfSmallCourses) {
  for (const GraphCase& c : kGraphCases) {
    // A name becomes a Lisp string and a null pointer becomes nil, which dt-load takes as the
    // request for the files loaded automatically.
    std::string from = c.from ? std::string("\"") + c.from + "\"" : "nil";
    CallResult r = eval_text(std::string("(dt-load '") + c.files + " " + from + ")");
    // Fatal, because the value is read next and an error result has none to compare.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.message;
    std::vector<std::string> got = lines_of(r.value().to_utf8());
    // dt-load writes six values with a newline between them and none at the end. The count must be
    // checked before the lines are indexed, and a mismatch ends the test rather than reading past
    // the vector.
    ASSERT_EQ(got.size(), 6u) << c.what;
    EXPECT_EQ(got[0], c.order) << c.what << " (order)";
    EXPECT_EQ(got[1], c.graph) << c.what << " (graph)";
    EXPECT_EQ(got[2], c.reasons) << c.what << " (reasons)";
    EXPECT_EQ(got[3], c.loaded) << c.what << " (loaded)";
    EXPECT_EQ(got[4], c.reported) << c.what << " (reported)";
    EXPECT_EQ(got[5], c.problems) << c.what << " (problems)";
  }
}

// The course has both a cycle, "a" with "b", and a :PREVIOUS entry, the two cases where the graph
// differs from what the file structs say. After two rounds of both functions the structs must
// still hold :PREVIOUS, ("a") and ("b"), latest file first, and no used mark may be left behind,
// or the second answer could differ from the first.
TEST_F(Dependencies, BuildingTheGraphLeavesTheNodesAsTheyWere) {
  // The file-attributes dialog asks twice; the loader may ask again after a change.
  EXPECT_EQ(run("(let* ((nodes (dt-nodes '((\"a\" t (\"b\")) (\"b\" t (\"a\")) (\"c\" t :previous))))"
                "       (first-time (multiple-value-list"
                "                     (model::source-dependency-graph nodes (list (dt-path \"c\")))))"
                "       (problems (model::dependency-problems nodes)))"
                "  (list (equal first-time (multiple-value-list"
                "                            (model::source-dependency-graph nodes (list (dt-path \"c\")))))"
                "        (equal problems (model::dependency-problems nodes))"
                "        (mapcar #'model::file-struct-depends-on nodes)"
                "        (some #'model::file-struct-usedp nodes)))"),
            "(T T (:PREVIOUS (\"a\") (\"b\")) NIL)");
}

// The two files lie in different folders and the dependency is written "A", so the match goes by
// file name without regard to case, not by the whole path. The node list runs from the last file
// of the course to the first. File a does not load automatically, yet it gets an entry because b
// needs it, and the pathnames come back as pathnames.
TEST_F(Dependencies, PathsMayBePathnames) {
  EXPECT_EQ(run("(multiple-value-list"
                "  (model::source-dependency-graph"
                "    (list (model::make-dependency-node (pathname \"/c/student/b.lisp\") '(\"A\" \"gone\") t)"
                "          (model::make-dependency-node (pathname \"/c/src/a.lisp\") '() nil))"
                "    (list (pathname \"/c/student/b.lisp\"))"
                "    :loadp-only t))"),
            "(((#P\"/c/student/b.lisp\" #P\"/c/src/a.lisp\") (#P\"/c/src/a.lisp\")) "
            "((#P\"/c/student/b.lisp\" :FILE-NOT-FOUND \"gone\")))");
}

TEST_F(Dependencies, AFileThatIsNoNodeSignalsCourseFileNotFound) {
  // The condition must also be a FILE-ERROR, so that general file handlers catch it and
  // FILE-ERROR-PATHNAME gives the path asked for. The message is printed twice over, by PRINC and
  // then by PRIN1, hence the escaped quotes in the expected text; its final space belongs to the
  // message.
  EXPECT_EQ(run("(handler-case (model::source-dependency-graph (dt-nodes '((\"a\" t ())))"
                "                                               (list (dt-path \"elsewhere\")))"
                "  (model::course-file-not-found (c)"
                "    (list (and (typep c 'file-error) t) (file-error-pathname c) (princ-to-string c))))"),
            "(T \"/course/src/elsewhere.lisp\" "
            "\"File \\\"/course/src/elsewhere.lisp\\\" is not a file of the course. \")");
  // Made directly and not signalled: this checks just the condition's type and its pathname, not
  // when it arises.
  EXPECT_EQ(run("(let ((c (make-condition 'model::course-prev-file-not-found :pathname \"/c/b.lisp\")))"
                "  (list (and (typep c 'file-error) t) (file-error-pathname c)))"),
            "(T \"/c/b.lisp\")");
}

// The reversal here is what shows up in the graphs, where an entry lists its dependencies
// last-named first. A single name given as a string becomes a list of one, :PREVIOUS is kept as it
// is, and a new struct starts unused.
TEST_F(Dependencies, FileStructsHoldReversedNamesOrPrevious) {
  EXPECT_EQ(run("(mapcar (lambda (n) (list (model::file-struct-pathname n) (model::file-struct-usedp n)"
                "                          (model::file-struct-depends-on n) (model::file-struct-loadp n)))"
                "  (list (model::make-dependency-node \"/c/f.lisp\" '(\"x\" \"y\") t)"
                "        (model::make-dependency-node \"/c/g.lisp\" :previous nil)"
                "        (model::make-dependency-node \"/c/h.lisp\" \"x\" nil)))"),
            "((\"/c/f.lisp\" NIL (\"y\" \"x\") T) (\"/c/g.lisp\" NIL :PREVIOUS NIL) "
            "(\"/c/h.lisp\" NIL (\"x\") NIL))");
}

// ---------------------------------------------------------------------------------------------
// Processing the graph.

TEST_F(Dependencies, MapDependeesTakesTheGraphFromItsEndAndPassesReasons) {
  // The graph is worked from "a" at its end to "c" at its front, so dependencies come before the
  // files that need them. The reason filed under "B" reaches "b", so paths are matched without
  // regard to case, and the function gets the reason without the path. A reason alone does not
  // stop a file: "b" is among the results because the function returned normally.
  EXPECT_EQ(run("(let ((calls '()))"
                "  (list (model::map-dependees (lambda (path reason) (push (list path reason) calls))"
                "                              '((\"c\" \"b\") (\"b\" \"a\") (\"a\"))"
                "                              '((\"B\" :file-not-found \"x\")))"
                "        (reverse calls)))"),
            "((\"a\" \"b\" \"c\") ((\"a\" NIL) (\"b\" (:FILE-NOT-FOUND \"x\")) (\"c\" NIL)))");
}

// Traced from the end: "a" is called and abandoned, "e" runs, "b" is skipped for "a", "c" is
// skipped for "b" although "b" was never called, "d" is skipped because one of its two
// dependencies is gone, and "f" runs. So the calls are a, e, f and the results e, f. Skipping must
// pass along the chain, or "c" would load without what it needs.
TEST_F(Dependencies, MapDependeesSkipsEverythingDependingOnAnAbandonedFile) {
  // a fails; b needs a, c needs b, d needs a and e; e and f are unrelated.
  EXPECT_EQ(run("(let ((calls '()))"
                "  (list (model::map-dependees"
                "          (lambda (path reason)"
                "            (declare (ignore reason))"
                "            (push path calls)"
                "            (when (string= path \"a\") (model::map-dependees-continue)))"
                "          '((\"f\") (\"d\" \"e\" \"a\") (\"c\" \"b\") (\"b\" \"a\") (\"e\") (\"a\")))"
                "        (reverse calls)))"),
            "((\"e\" \"f\") (\"a\" \"e\" \"f\"))");
}

TEST_F(Dependencies, MapDependeesContinueIsOfferedForEachFileAndOnlyThere) {
  // Calling map-dependees-continue outside the processing must do nothing, otherwise the error
  // text would be another one. Then "w" passes, which shows the restart was on offer, since "none"
  // was not signalled. The error for "x" has no handler that takes the restart, so it leaves
  // map-dependees unchanged and "y" is not reached.
  EXPECT_EQ(run("(list (model::map-dependees-continue)"
                "      (model::map-dependees"
                "        (lambda (path reason)"
                "          (declare (ignore reason))"
                "          (unless (find-restart 'model::map-dependees-continue) (error \"none\"))"
                "          (when (string= path \"x\") (error \"failing ~a\" path)))"
                "        '((\"y\") (\"x\") (\"w\"))))"),
            "ERROR COMMON-LISP:SIMPLE-ERROR: failing x");
  // An error answered by the restart abandons the file; other files go on.
  EXPECT_EQ(run("(handler-bind ((error #'model::map-dependees-continue))"
                "  (list (model::map-dependees-continue)"
                "        (model::map-dependees"
                "          (lambda (path reason)"
                "            (declare (ignore reason))"
                "            (when (string= path \"x\") (error \"failing ~a\" path)))"
                "          '((\"y\") (\"x\") (\"w\")))))"),
            "(NIL (\"w\" \"y\"))");
}

// ---------------------------------------------------------------------------------------------
// Reports.

struct ReportCase {
  // A quoted Lisp form, put into the call as the second argument.
  const char* reason;
  // The complete message after its arguments are filled in, including the space at its end.
  const char* text;
};

TEST_F(Dependencies, ReportsNameTheFileAndTheReason) {
  const std::vector<ReportCase> cases = {
      {"'(:file-not-found \"missing\")",
       "This file depends on \"missing\", which is not a file of the course. "},
      {"'(:no-previous-file)",
       "This file depends on the previous file of the course, but there is none before it. "},
      {"'(:cycle)", "This file and the files it depends on depend on each other in a circle. "},
  };
  for (const ReportCase& c : cases) {
    // The path and the message are joined with a bar, so one comparison covers both.
    CallResult r = eval_text(
        std::string("(handler-case (model::course-signal-dependency-error \"/course/src/f.lisp\" ") +
        c.reason +
        ")"
        "  (model::vx-simple-error (e)"
        "    (format nil \"~a|~a\" (model::vx-condition-pathname e)"
        "            (apply #'format nil (simple-condition-format-control e)"
        "                   (simple-condition-format-arguments e)))))");
    ASSERT_TRUE(r.ok()) << c.reason << ": " << r.message;
    EXPECT_EQ(r.value().to_utf8(), std::string("/course/src/f.lisp|") + c.text) << c.reason;
  }
  EXPECT_EQ(run("(handler-case (model::course-signal-dependency-error \"/c/f.lisp\" '(:bogus))"
                "  (model::vx-serious-condition () :taught) (error () :program-error))"),
            ":PROGRAM-ERROR");
}

TEST_F(Dependencies, AReportWithAPrinterIsPrintedAndContinuesOutwards) {
  // The printer gets a list with the one condition and :kind :error, and its return does not end
  // the report: the condition still reaches the outer HANDLER-CASE. T says that the call stack in
  // the condition is the very object the variable holds by then. The binding around the form keeps
  // that variable's value from outliving the test. LIST evaluates its arguments from left to
  // right, so printed is read after the report has filled it.
  EXPECT_EQ(run("(let ((printed '()) (model::*vx-error-call-stack* nil))"
                "  (list (handler-case"
                "            (model::course-signal-dependency-error"
                "              \"/c/f.lisp\" '(:cycle)"
                "              (lambda (values &key readablyp kind)"
                "                (push (list (type-of (first values)) (length values) readablyp kind)"
                "                      printed)))"
                "          (model::vx-simple-error (e)"
                "            (eq (model::vx-call-stack e) model::*vx-error-call-stack*)))"
                "        printed))"),
            "(T ((MODEL::VX-SIMPLE-ERROR 1 NIL :ERROR)))");
}

// ---------------------------------------------------------------------------------------------
// Callbacks.

TEST_F(Dependencies, CourseCallbacksSurroundTheBodyAlsoOnANonLocalExit) {
  // The first call shows that both values of the body come through and are not replaced by what
  // the after callback returns. In the second the body throws, and the log still has (:AFTER CTX
  // 2), so the callback runs during the unwinding. In the third nil stands for no callback. The
  // context list is spread into arguments, and the log is read last, once all three calls are
  // done.
  EXPECT_EQ(run("(let ((log '()))"
                "  (flet ((before (&rest args) (push (cons :before args) log))"
                "         (after (&rest args) (push (cons :after args) log)))"
                "    (list (multiple-value-list"
                "            (model::call-with-course-callbacks #'before #'after '(ctx 1)"
                "              (lambda () (push :body log) (values 1 2))))"
                "          (catch 'out"
                "            (model::call-with-course-callbacks #'before #'after '(ctx 2)"
                "              (lambda () (throw 'out :thrown))))"
                "          (model::call-with-course-callbacks nil nil '(ctx 3) (lambda () :alone))"
                "          (reverse log))))"),
            "((1 2) :THROWN :ALONE ((:BEFORE CTX 1) :BODY (:AFTER CTX 1) (:BEFORE CTX 2) "
            "(:AFTER CTX 2)))");
}

// ---------------------------------------------------------------------------------------------
// The course operations, on a course whose files lie in a private mirror and user directory.

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Makes all missing folders on the way, and is no error when they exist already, so files of one
  // folder can be written one after another.
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and Lisp
  // can read the whole file right after. Binary mode keeps newlines as written.
  std::ofstream(path, std::ios::binary) << content;
}

// Turns a text into a Lisp string literal, for paths that are spliced into forms.
std::string lisp_quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Within a Lisp string just the double quote and the backslash are special to the reader, so
    // a"b becomes "a\"b" and other characters, newlines included, go in unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each test gets a fresh course tree on disk, and the Lisp variables that name the roots are
// pointed at it. The tree is rebuilt and the variables set again in each SetUp, so no test sees
// files changed by another.
class CourseDependencies : public Dependencies {
 protected:
  // The folder that holds both the mirror and the user directory; TearDown deletes it with
  // everything inside.
  std::filesystem::path root;

  // Course VX1 of 2025 at lecture 3. In course order: helpers (no lecture), 01_src, 02_src,
  // 03_src, 03_examples, student.lisp; 04_src is of a later lecture and other.lisp of another
  // course, so neither is a node.
  void SetUp() override {
    // The override replaces the base version, so it must be called by hand, and first: without it
    // the conditions and the dt- helpers would not be defined.
    Dependencies::SetUp();
    // The process number in the name keeps test processes that run at the same time from deleting
    // each other's files.
    root = std::filesystem::temp_directory_path() /
           ("vx-dependencies-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process number may have left, so that stray
    // files do not become part of the course.
    std::filesystem::remove_all(root);
    const auto sync = root / "sync";
    const auto student = root / "student";
    const auto src = sync / "courses" / "2025" / "VX1" / "src";
    write_file(sync / "courses" / "2025" / "VX1" / "plist.lisp", "(:LAST-LECTURE 4)");
    // Writes a source file as the course expects it: its metadata in a block comment at the top,
    // followed by a small form. For the Lisp reader the metadata is a mere comment.
    auto source = [&](const std::filesystem::path& file, const std::string& plist) {
      write_file(file, "#| varnix-plist: " + plist + " |#\n(+ 1 2)\n");
    };
    // Has neither :LECTURE nor :LOADP, so it enters a graph only when another file needs it, here
    // 03_src.
    source(src / "helpers.lisp", R"((:YEAR 2025 :COURSE "VX1" :DEPENDS-ON NIL))");
    source(src / "01_src.lisp", R"((:YEAR 2025 :COURSE "VX1" :LECTURE 1 :LOADP T :DEPENDS-ON NIL))");
    // Without :DEPENDS-ON a file behaves as if on :PREVIOUS: the expected graph gives this one
    // 01_src as its dependency.
    source(src / "02_src.lisp", R"((:YEAR 2025 :COURSE "VX1" :LECTURE 2 :LOADP T))");
    // Names one file that does not load automatically and one that does, and both must come before
    // it.
    source(src / "03_src.lisp",
           R"((:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("helpers" "02_src")))");
    // The file it names exists on disk but belongs to lecture 4, so for a course at lecture 3 it
    // counts as not found.
    source(src / "03_examples.lisp",
           R"((:YEAR 2025 :COURSE "VX1" :LECTURE 3 :LOADP T :DEPENDS-ON ("04_src")))");
    source(src / "04_src.lisp", R"((:YEAR 2025 :COURSE "VX1" :LECTURE 4 :LOADP T))");
    // Lies in the folder of VX1 but says VX2, so a test can tell that the metadata decides the
    // course, not the folder.
    source(src / "other.lisp", R"((:YEAR 2025 :COURSE "VX2" :LECTURE 1 :LOADP T))");
    // Lives in the user directory and not in the mirror, and has no :LOADP, so it is a node of the
    // course but loads only when asked for.
    source(student / "VX1" / "student.lisp",
           R"((:YEAR 2025 :COURSE "VX1" :LECTURE 3 :DEPENDS-ON ("03_src")))");
    // The slash after each root makes Lisp read the last part as a folder and not as a file name.
    // The table of course plists is emptied so that no entry kept from another tree is used for
    // this one. DEFPARAMETER sets the course anew on each run, where DEFVAR would keep the old
    // value.
    CallResult r = eval_text(
        "(progn (setf model::*local-sync-root* " + lisp_quote(sync.string() + "/") +
            " model::*local-student-root* " + lisp_quote(student.string() + "/") +
            " model::*app-data-root* " + lisp_quote(root.string() + "/") +
            " model::*course-mirror-function* nil)"
            " (clrhash model::*course-plists*)"
            " (defparameter cl-user::*course*"
            "   (model:make-course :name \"VX1\" :year 2025 :lecture 3 :freezedp t))"
            " (defun dt-names (paths) (mapcar #'file-namestring paths))"
            " t)");
    ASSERT_TRUE(r.ok()) << r.message;
  }
  void TearDown() override {
    // With an error code given, remove_all reports a failure there instead of throwing, so trouble
    // in the clean-up does not fail a test that passed.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

// student.lisp is a node but is absent from the graph, because it does not load automatically,
// while helpers.lisp is there because 03_src names it. 03_examples has an empty entry and a
// reason, since its one dependency is not a node.
TEST_F(CourseDependencies, TheCourseGraphTakesTheFilesOfTheCourseUpToItsLecture) {
  // The nodes run from the last file of the course to the first, the same order that dt-nodes
  // gives the small courses.
  EXPECT_EQ(run("(dt-names (mapcar #'model:file-struct-pathname"
                "                  (model:course-dependency-nodes *course*)))"),
            R"(("student.lisp" "03_examples.lisp" "03_src.lisp" "02_src.lisp" "01_src.lisp" "helpers.lisp"))");
  // The files of the current lecture that load automatically, with what they need.
  EXPECT_EQ(run("(multiple-value-bind (graph reasons) (model:course-source-dependency-graph *course*)"
                "  (list (mapcar #'dt-names graph)"
                "        (mapcar (lambda (r) (cons (file-namestring (car r)) (cdr r))) reasons)))"),
            R"(((("03_examples.lisp") ("03_src.lisp" "02_src.lisp" "helpers.lisp") )"
            R"(("02_src.lisp" "01_src.lisp") ("01_src.lisp") ("helpers.lisp")) )"
            R"((("03_examples.lisp" :FILE-NOT-FOUND "04_src"))))");
  // The function just records its arguments and returns, so 03_examples.lisp is among the results
  // in spite of its reason. It is up to the caller's function to abandon such a file.
  EXPECT_EQ(run("(let ((calls '()))"
                "  (list (dt-names (model:course-map-dependees"
                "                    (lambda (path reason) (push (list (file-namestring path) reason) calls))"
                "                    *course*))"
                "        (reverse calls)))"),
            R"((("helpers.lisp" "01_src.lisp" "02_src.lisp" "03_src.lisp" "03_examples.lisp") )"
            R"((("helpers.lisp" NIL) ("01_src.lisp" NIL) ("02_src.lisp" NIL) ("03_src.lisp" NIL) )"
            R"(("03_examples.lisp" (:FILE-NOT-FOUND "04_src")))))");
}

TEST_F(CourseDependencies, AFileAskedForLoadsWithWhatItNeeds) {
  // The name is given without its type and still finds student.lisp. From there 03_src is needed,
  // which needs helpers and 02_src, which in turn needs 01_src. 03_examples stays out, although it
  // loads automatically, because nothing in this chain names it.
  EXPECT_EQ(run("(dt-names (model:course-map-dependees (lambda (path reason) (list path reason))"
                "                                      *course* :from-file \"student\"))"),
            R"(("helpers.lisp" "01_src.lisp" "02_src.lisp" "03_src.lisp" "student.lisp"))");
  // Not a file of the course at all, and a file of another course lying among its sources.
  const std::vector<std::pair<const char*, const char*>> not_found = {
      {"\"nowhere.lisp\"", "\"nowhere.lisp\""}, {"\"other\"", "\"other.lisp\""}};
  // The second name is reported with its type added, "other" as "other.lisp"; that file exists but
  // is not one of this course.
  for (const auto& [name, reported] : not_found) {
    // The name already has its quotes, so it is read as a Lisp string. Where no condition is
    // signalled the graph itself is printed and the comparison fails.
    EXPECT_EQ(run(std::string("(handler-case (model:course-source-dependency-graph *course* :from-file ") +
                  name + ") (model:course-file-not-found (c) (file-namestring (file-error-pathname c))))"),
              reported)
        << name;
  }
}

TEST_F(CourseDependencies, ProblemsOfTheCourseAndOfAProposedChange) {
  // Paths are shortened to file names because the root differs from run to run. A cycle problem is
  // a bare (:CYCLE) with no path in second place, which is why the mapping tests (rest p) first.
  EXPECT_EQ(run("(mapcar (lambda (p) (if (rest p) (list* (first p) (file-namestring (second p)) (cddr p)) p))"
                "        (model:course-dependency-problems *course*))"),
            R"(((:FILE-NOT-FOUND "03_examples.lisp" "04_src")))");
  // 01_src depending on 03_src would close a circle 01 -> 03 -> 02 -> 01.
  EXPECT_EQ(run("(mapcar (lambda (p) (if (rest p) (list* (first p) (file-namestring (second p)) (cddr p)) p))"
                "  (model:course-dependency-problems *course*"
                "    :override-file (first (remove \"01_src\" (model:course-files *course* :type :lisp :lecture t)"
                "                                 :key #'pathname-name :test-not #'string=))"
                "    :override-metadata (model:make-file-metadata :year 2025 :course \"VX1\" :lecture 1"
                "                                                 :loadp t :depends-on '(\"03_src\"))))"),
            R"(((:FILE-NOT-FOUND "03_examples.lisp" "04_src") (:CYCLE)))");
}

}  // namespace
