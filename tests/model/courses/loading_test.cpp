// Course loading and evaluation through the engine: the sample course (served tree, signed
// library) made current and loaded, then evaluated as the listener and the editors do. Output is
// compared as the listener shows it, each item's kind in front: N normal, P print, W warning, E error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "model/courses/library_signatures.h"
#include "model/evaluator.h"
#include "model/courses/course_fixture.h"
#include "model/courses/sample_served.h"

using namespace courses_test;
namespace fs = std::filesystem;

namespace {

std::string render(const std::vector<model::OutputItem>& items) {
  std::string out;
  for (const auto& item : items) {
    const char* kind = item.kind == model::OutputKind::Normal    ? "N"
                       : item.kind == model::OutputKind::Print   ? "P"
                       : item.kind == model::OutputKind::Warning ? "W"
                                                                 : "E";
    for (const auto& text : item.texts) out += std::string(kind) + " " + text + "\n";
  }
  return out;
}

class Loading : public CourseTest {
 protected:
  int year = 0;
  std::vector<model::OutputItem> items;
  std::unique_ptr<model::EvalContext> context;

  void SetUp() override {
    CourseTest::SetUp();
    year = static_cast<int>(lisp("(current-academic-year)").to_integer());
    context = std::make_unique<model::EvalContext>([this](const model::OutputItem& item) { items.push_back(item); });
  }
  void TearDown() override {
    context.reset();
    CourseTest::TearDown();
  }
  void load_sample(bool trusted = true) {
    lay_out_sample(root / "served", sync);
    if (trusted) ASSERT_TRUE(courses::add_trusted_library_key(demo_public_key()));
    make_current("VX1", 3);
  }
  void make_current(const std::string& name, int lecture) {
    lisp("(progn (make-new-current-course :name " + lisp_quote(name) + " :year " + std::to_string(year) +
         " :lecture " + std::to_string(lecture) + ") t)");
  }
  std::string messages() { return render(model::course_listener_messages()); }
  std::string listen(const std::string& text) {
    items.clear();
    model::evaluate_listener_text(context.get(), text);
    return render(items);
  }
};

TEST_F(Loading, TheSampleCourseLoadsItsFilesInDependencyOrderAndReportsTheRest) {
  load_sample();
  EXPECT_EQ(messages(),
            "P ;; File \"utils.lisp\"...\n"
            "P ;; File \"01_src.lisp\"...\n"
            "P ;; File \"02_src.lisp\"...\n"
            "P ;; File \"03_src.lisp\"...\n"
            "P ;; File \"03_tail_src.lisp\"...\n"
            "P ;; File \"03_broken_examples.lisp\"...\n"
            "E Error in function FIRST: 5 is not a list. \n"
            "P ;; File \"03_missing_examples.lisp\"...\n"
            "E Error: This file depends on \"no_such_file\", which is not a file of the course. \n"
            "P ;; File \"03_circle_a_excercises.lisp\"...\n"
            "E Error: This file and the files it depends on depend on each other in a circle. \n"
            "P ;; File \"03_circle_b_excercises.lisp\"...\n"
            "E Error: This file and the files it depends on depend on each other in a circle. \n"
            "E \n"
            "E ;; Errors:\n"
            "E #|\n"
            "File \"03_broken_examples.lisp\" Error in function FIRST: 5 is not a list. \n"
            "File \"03_missing_examples.lisp\" Error: This file depends on \"no_such_file\", which is not a file of the course. \n"
            "File \"03_circle_a_excercises.lisp\" Error: This file and the files it depends on depend on each other in a circle. \n"
            "File \"03_circle_b_excercises.lisp\" Error: This file and the files it depends on depend on each other in a circle. \n"
            "|#\n");
  // Only the files evaluated to their end count as loaded; the first two definitions of the file
  // that failed at its third expression stay, the fourth was never made.
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-loaded-sources *current-course*))"),
            "(\"utils.lisp\" \"01_src.lisp\" \"02_src.lisp\" \"03_src.lisp\" \"03_tail_src.lisp\")");
  EXPECT_EQ(listen("(list (head-of (list 7 8)) (tail-of (list 7 8)))"), "N (7 (8))\n");
  EXPECT_EQ(listen("(never-defined)"), "E Error: Undefined function NEVER-DEFINED. \n");
  EXPECT_EQ(listen("(after-broken)"), "E Error: Undefined function AFTER-BROKEN. \n");
}

TEST_F(Loading, ListenerEvaluationsPrintValuesErrorsAndTheCallStack) {
  load_sample();
  struct Case {
    const char* input;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"(+ 1 2)", "N 3\n"},
      {"(defun f (x) (g x))", "N F\n"},
      {"(f 1)", "E Error in function F: Undefined function G. \n"},
      {"(error-call-stack)", "N (F)\n"},
      {"(1 2)", "E Error: First element of (1 2) is not a symbol. \n"},
      {"(error-call-stack)", "N NIL\n"},
      {"1", "N 1\n"},
      {"2", "N 2\n"},
      {"3", "N 3\n"},
      {"(list * ** ***)", "N (3 2 1)\n"},
      {"(list (quote a) (first (list 1)))", "N (A 1)\n"},
      {"(+ 1", ""},  // incomplete: nothing is evaluated or printed
      {"(+ 1 2) (+ 3", "E Error: Not a symbolic expression: (+ 1 2) (+ 3. \n"},
      {"(/ 1 0)", "E Error in function /: Division by zero with argument (1 0). \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(listen(c.input), c.output) << c.input;
  // An error inside a method is reported with the method's label, which leads the call stack.
  lisp("(defvxmethod vx1::area ((vx1::r vx1-language::integer)) (vx1::nothere vx1::r))");
  lisp("(export 'vx1-language::integer \"VX1-LANGUAGE\")");
  EXPECT_EQ(listen("(area 2)"), "E Error in method (AREA (INTEGER)): Undefined function NOTHERE. \n");
  EXPECT_EQ(listen("(error-call-stack)"), "N ((AREA (INTEGER)))\n");
}

TEST_F(Loading, EditorsDoNotShiftTheListenerVariablesAndNoValuesGiveNil) {
  load_sample();
  listen("41");
  items.clear();
  ASSERT_EQ(model::evaluate_editor_expression(context.get(), "(+ 1 1)  (+ 2 2)", 3, (root / "x.lisp").string()),
            model::EvalStatus::Completed);
  EXPECT_EQ(render(items), "N 2\n");
  EXPECT_EQ(listen("*"), "N 41\n");
  lisp("(setf (fdefinition (intern \"NOTHING\" (course-package *current-course*))) (lambda () (values)))");
  EXPECT_EQ(listen("(nothing)"), "");
  EXPECT_EQ(listen("(list * **)"), "N (NIL 41)\n");
  // Where a definition operator has rebound TOP-LEVEL-P, listener variables cannot be used.
  auto in_course = [](const std::string& form) {
    return lisp("(with-current-course-package (handler-case (progn " + form +
                " \"no error\") (vx-simple-error (c) (princ-to-string c))))")
        .to_utf8();
  };
  EXPECT_EQ(in_course("(symbol-macrolet ((top-level-p nil)) language::*)"), "Error: The variable * is unbound. ");
  EXPECT_EQ(in_course("(symbol-macrolet ((top-level-p nil)) (setf language::* 1))"),
            "Error: BIND on * can be used in top-level only. ");
  EXPECT_EQ(in_course("language::*"), "no error");
}

TEST_F(Loading, HooksCallbacksNilContextAndTheWarningsMessage) {
  load_sample();
  // A hook that does not call its continuation prevents the evaluation; the after-eval callback
  // still runs.
  lisp("(progn (defparameter cl-user::*calls* '())"
       " (setf (course-before-eval-callback *current-course*) (lambda (c) (declare (ignore c)) (push :before cl-user::*calls*))"
       "       (course-after-eval-callback *current-course*) (lambda (c) (declare (ignore c)) (push :after cl-user::*calls*)))"
       " (setf *course-eval-hooks* (list (lambda (e k) (declare (ignore k)) (push e cl-user::*calls*) :skipped))) t)");
  EXPECT_EQ(listen("(defun skipped () 1)"), "");
  EXPECT_EQ(lisp_print("(reverse cl-user::*calls*)"), "(:BEFORE (VX1-LANGUAGE:DEFUN VX1::SKIPPED NIL 1) :AFTER)");
  // A hook around the evaluation runs it twice.
  lisp("(setf *course-eval-hooks* (list (lambda (e k) (declare (ignore e)) (funcall k) (funcall k))))");
  EXPECT_EQ(listen("(+ 2 3)"), "N 5\nN 5\n");
  lisp("(setf *course-eval-hooks* '())");
  // Context NIL: nothing is printed, the values come back.
  items.clear();
  EXPECT_EQ(lisp_print("(multiple-value-list (course-eval (list (intern \"+\" (course-package *current-course*)) 1 2)"
                       " *current-course* nil nil))"),
            "(3)");
  EXPECT_EQ(model::evaluate_listener_text(nullptr, "(/ 1 0)"), model::EvalStatus::Failed);
  EXPECT_TRUE(items.empty());
  // A text with a warning and no error ends with the warnings message, unless it is switched off.
  lisp("(setf (fdefinition (intern \"CAREFUL\" (course-package *current-course*)))"
       " (lambda () (vx-warn \"Careful. \") 1))");
  items.clear();
  ASSERT_EQ(model::evaluate_whole_text(context.get(), "(careful)\n(+ 1 1)\n", ""), model::EvalStatus::Completed);
  EXPECT_EQ(render(items), "W Warning: Careful. \nN 1\nN 2\nW \nW ;; There were warnings. \n");
  items.clear();
  lisp("(progn (setf cl-user::*calls* '()) (course-read-and-eval-all \"(careful)\" *current-course* nil nil"
       " :printer (lambda (e &rest o) (push (getf o :kind) cl-user::*calls*)) :print-warnings-message-p nil) t)");
  // No warnings message; the results are printed and the callbacks still run around each expression.
  EXPECT_EQ(lisp_print("(reverse cl-user::*calls*)"), "(:BEFORE :WARNING :NORMAL :AFTER)");
}

TEST_F(Loading, DefinitionsRecordWhereTheyWereMadeAlsoOnTheWorker) {
  load_sample();
  listen("(defun here () 1)");
  EXPECT_EQ(lisp_print("(definition-location (fdefinition 'vx1::here))"),
            "(:SOURCE :LISTENER :INTERVAL (0 . 17) :LECTURE 3)");
  EXPECT_EQ(lisp_print("(let ((l (definition-location (fdefinition 'vx1::square))))"
                       " (list (file-namestring (getf l :source)) (getf l :lecture) (consp (getf l :interval))))"),
            "(\"02_src.lisp\" 2 T)");
}

TEST_F(Loading, AnEvaluationCanBeAbortedFromOutside) {
  load_sample();
  lisp("(setf (fdefinition (intern \"SPIN\" (course-package *current-course*))) (lambda () (loop (sleep 0.01))))");
  // The abort comes while the worker is well inside the evaluation (an abort in the instant
  // before the worker enters its killable section is not part of this test).
  std::thread aborter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 200 && !model::abort_evaluation(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  items.clear();
  const model::EvalStatus status = model::evaluate_listener_text(context.get(), "(spin)");
  aborter.join();
  EXPECT_EQ(status, model::EvalStatus::Aborted);
  EXPECT_EQ(render(items), "E Aborted.\n");
  EXPECT_EQ(listen("(+ 1 2)"), "N 3\n");
}

TEST_F(Loading, LoadRequiredFilesAndTheRecordOfLoadedSources) {
  load_sample();
  // A file that is not loaded automatically loads with everything it needs.
  // (Its previous file loaded automatically, in course order, is 02_src.)
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-load-sources *current-course* :printer nil"
                       " :from-file \"02_examples\"))"),
            "(\"utils.lisp\" \"01_src.lisp\" \"02_src.lisp\" \"02_examples.lisp\")");
  EXPECT_EQ(lisp_error("(course-load-sources *current-course* :printer nil :from-file \"nowhere\")"),
            "File \"nowhere\" is not a file of the course. ");
  // Editing a file or undoing one of its definitions makes it count as not loaded; the course is told.
  lisp("(progn (defparameter cl-user::*unloaded* '())"
       " (setf (course-source-unloaded-callback *current-course*)"
       "       (lambda (path) (push (file-namestring path) cl-user::*unloaded*))) t)");
  lisp("(note-undefined-source (find \"02_src.lisp\" (course-loaded-sources *current-course*)"
       " :key #'file-namestring :test #'string=))");
  lisp("(course-source-change *current-course* (find \"utils.lisp\" (course-loaded-sources *current-course*)"
       " :key #'file-namestring :test #'string=))");
  EXPECT_EQ(lisp_print("(list cl-user::*unloaded* (mapcar #'file-namestring (course-loaded-sources *current-course*)))"),
            "((\"02_src.lisp\") (\"01_src.lisp\" \"02_examples.lisp\"))");
  // One whose previous file is in a circle is abandoned with it; the circle is reported, and a run
  // replaces the record of loaded sources.
  EXPECT_EQ(lisp_print("(handler-bind ((vx-serious-condition #'map-dependees-continue))"
                       " (course-load-sources *current-course* :printer nil :from-file \"03_excercises\"))"),
            "NIL");
  EXPECT_EQ(lisp_print("(course-loaded-sources *current-course*)"), "NIL");
}

TEST_F(Loading, LoadingOneFileCallsTheFileCallbacksWithItsSuccess) {
  load_sample();
  lisp("(progn (defparameter cl-user::*file-calls* '())"
       " (flet ((note (&rest x) (push (mapcar (lambda (a) (if (pathnamep a) (file-namestring a) a)) x) cl-user::*file-calls*)))"
       "  (setf (course-before-eval-callback *current-course*) (lambda (c) (note :before-eval c))"
       "        (course-after-eval-callback *current-course*) (lambda (c) (note :after-eval c))"
       "        (course-before-load-file-callback *current-course*) (lambda (f c) (note :before-file f c))"
       "        (course-after-load-file-callback *current-course*) (lambda (f c s) (note :after-file f c s)))) t)");
  EXPECT_EQ(lisp_print("(list (course-load-source *current-course* (course-probe-file *current-course* \"02_src\")"
                       "                          :printer nil :context :ctx)"
                       "      (handler-case (course-load-source *current-course*"
                       "                      (course-probe-file *current-course* \"03_broken_examples\") :printer nil :context :ctx)"
                       "        (vx-serious-condition () :failed))"
                       "      (reverse cl-user::*file-calls*))"),
            "(T :FAILED ((:BEFORE-EVAL :CTX) (:BEFORE-FILE \"02_src.lisp\" :CTX) (:AFTER-FILE \"02_src.lisp\" :CTX T) "
            "(:AFTER-EVAL :CTX) (:BEFORE-EVAL :CTX) (:BEFORE-FILE \"03_broken_examples.lisp\" :CTX) "
            "(:AFTER-FILE \"03_broken_examples.lisp\" :CTX NIL) (:AFTER-EVAL :CTX)))");
  EXPECT_EQ(lisp_print("(list (vx-listener-variable-p 'language::*) (vx-listener-variable-p 'language::***)"
                       " (vx-listener-variable-p (intern \"FOO\" (course-package *current-course*))))"),
            "(T T NIL)");
}

TEST_F(Loading, ACallbackFromOutsidePrintsItsErrorAndAbortsTheOperation) {
  load_sample();
  lisp("(progn (defparameter cl-user::*printed* '()) (setf vx1::*cb* (vx-callback (lambda (x) (vx-error \"Bad ~a. \" x))"
       " :error-message \"In a timer: \")) t)");
  embedded::CallResult r = embedded::eval_text(
      "(let ((progress:*default-printer* (lambda (e &rest o) (push (list e (getf o :kind)) cl-user::*printed*))))"
      " (funcall vx1::*cb* 1))",
      "MODEL");
  EXPECT_EQ(r.status, embedded::CallResult::Status::Aborted);
  EXPECT_EQ(lisp_print("cl-user::*printed*"), "(((\"In a timer: Error: Bad 1. \") :ERROR))");
  EXPECT_EQ(lisp_print("(funcall (vx-callback (lambda (x) (* x 2))) 21)"), "42");
}

TEST_F(Loading, ALibraryWithoutAValidSignatureIsRefusedAndTheCourseStillLoads) {
  lay_out_sample(root / "served", sync);
  ASSERT_TRUE(courses::add_trusted_library_key(demo_public_key()));
  // The lecture-4 library is damaged after signing; the others load.
  const fs::path library = course_dir(year, "VX1") / "library";
  { std::ofstream(library / "10-messages.wlib06", std::ios::app) << "\n(print :tampered)\n"; }
  fs::remove(library / "01-language.wlib06.sig");
  std::ofstream(library / "01-language.wlib06.sig") << std::string(128, '0') << "\n";
  make_current("VX1", 3);
  const std::string m = messages();
  EXPECT_NE(m.find("W Warning: The course library \"01-language.wlib06\" was not loaded: its signature is not valid for "
                   "any trusted key. \n"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("W Warning: The course library \"10-messages.wlib06\" was not loaded: its signature is not valid for "
                   "any trusted key. \n"),
            std::string::npos)
      << m;
  // Without the language library the course's files cannot be evaluated, but the course is there.
  EXPECT_EQ(lisp_print("(course-name *current-course*)"), "\"VX1\"");
  EXPECT_EQ(listen("(list 1 2)"), "E Error: Undefined function LIST. \n");
  EXPECT_EQ(listen("(+ 1 2)"), "N 3\n") << "the taught language's own operators need no library";
}

TEST_F(Loading, FilesOfAPreviousChainWithoutAFirstFileAreReportedOnce) {
  write_plist(year, "VXT", "(:START-TIME 0 :LAST-LECTURE 1)");
  for (const char* name : {"a", "b", "c"})
    write_file(course_dir(year, "VXT") / "src" / (std::string(name) + ".lisp"),
               "#| varnix-plist: (:YEAR " + std::to_string(year) +
                   " :COURSE \"VXT\" :LECTURE 1 :LOADP T :DEPENDS-ON :PREVIOUS) |#\n(x)\n");
  make_current("VXT", 1);
  EXPECT_EQ(messages(),
            "P ;; File \"a.lisp\"...\n"
            "E Error: This file depends on the previous file of the course, but there is none before it. \n"
            "E \n"
            "E ;; Error:\n"
            "E #|\nFile \"a.lisp\" Error: This file depends on the previous file of the course, but there is none "
            "before it. \n|#\n");
  // "Load Required Files" on c: its chain is reported the same way and nothing is loaded.
  EXPECT_EQ(lisp_print("(handler-bind ((vx-serious-condition #'map-dependees-continue))"
                       " (course-load-sources *current-course* :printer nil :from-file \"c\"))"),
            "NIL");
}

}  // namespace
