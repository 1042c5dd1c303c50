// A course session as a student has it: the sample course made, the real main window over the
// course's evaluation, keys typed into its listener and editors, its menu items triggered, and
// the files looked at on disk.
#include <gtest/gtest.h>


#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "editor_support.h"
#include "ide/code_editor.h"
#include "ide/ide_interface.h"
#include "ide/ide_preferences.h"
#include "ide/listener_editor.h"
#include "ide/progress_dialog.h"
#include "progress_abort.h"
#include "listener_support.h"
#include "model/course_listener_backend.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"

using namespace courses_test;

namespace {

// Each test gets the sample course made current first and then a window over it. The window is a
// member so that TearDown can end it ahead of the course. The helpers go by the state SetUp
// leaves, so they are of use only inside a test body.
class CourseSession : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    // A failed ASSERT inside a helper returns from that helper only; the macro makes SetUp stop
    // here too, before a window is built over a half-made course.
    ASSERT_NO_FATAL_FAILURE(make_sample_course_current(root / "served", sync));
    year = lisp_print("(current-academic-year)");
    window = std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Lists"});
    window->show();
    window->activateWindow();
    // Typed keys and setFocus depend on the window being the active one, so no test body starts
    // before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(ide_testing::wait_until([&] { return window->shown_p(); }));
  }
  void TearDown() override {
    // Left to the fixture's destructor, the window would outlive CourseTest::TearDown and the
    // course it shows.
    window.reset();
    CourseTest::TearDown();
  }
  // A student's file of the course's lecture 3 (depending on 03_src), in the course's
  // student folder.
  QString student_file(const std::string& name, const std::string& body) {
    const std::filesystem::path dir = lisp("(namestring (course-student-local-path *current-course*))").to_utf8();
    std::filesystem::create_directories(dir);
    const std::filesystem::path p = dir / name;
    // The plist sits in a Lisp block comment, so the reader skips it when the body is evaluated.
    // The year goes in unquoted and so reads as a number. The temporary stream is closed at the
    // end of this statement, so the text is on disk before the path is returned; an existing file
    // of that name is overwritten.
    std::ofstream(p) << "#| varnix-plist: (:YEAR " << year << " :COURSE \"VX1\" :LECTURE 3 :DEPENDS-ON (\"03_src\")) |#\n" << body;
    return QString::fromStdString(p.string());
  }
  QString listener_text() { return window->listener()->toPlainText(); }
  // Reads the bytes as they are, whitespace included. A file that cannot be opened gives an empty
  // string.
  static std::string on_disk(const QString& path) {
    std::ifstream in(path.toStdString());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  model::CourseListenerBackend backend;
  // Declared after the backend, so it is destroyed before it even without TearDown.
  std::unique_ptr<ide::IdeInterface> window;
  // The year as Lisp prints it, set in SetUp and pasted as text into each student file's plist.
  std::string year;
};

TEST_F(CourseSession, TheListenerShowsTheCourseLoadReportInItsFaces) {
  const QString text = listener_text();
  EXPECT_TRUE(text.startsWith(";; File \"utils.lisp\"...\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n;; Errors:\n")) << text.toStdString();
  // The report ends by closing a block comment, and the prompt after it is the last thing in the
  // listener.
  EXPECT_TRUE(text.endsWith("|#\n\n> ")) << text.toStdString();
  EXPECT_EQ(ide_testing::color_of(*window->listener(), "Error in function FIRST"),
            ide::preference::listener_error_color());
  EXPECT_EQ(ide_testing::color_of(*window->listener(), ";; Errors:"), ide::preference::listener_error_color());
}

TEST_F(CourseSession, AListenerEvaluationSavesTheChangedEditorsFirst) {
  const QString path = student_file("mine.lisp", "(twice 1)\n");
  ide::CodeEditor* editor = window->open_file(path);
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClicks(editor, "(defun four () (twice 2))");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(editor->changed_p());
  // The definition is in the editor only at this point; without this check, finding it on disk
  // later would not show that the evaluation saved it.
  ASSERT_EQ(on_disk(path).find("four"), std::string::npos);
  ide_testing::type_and_enter(*window->listener(), "(twice 3)");
  EXPECT_TRUE(listener_text().endsWith("> (twice 3)\n6\n\n> ")) << listener_text().toStdString();
  // The keys went in between the plist line and the old body, so the new definition stands
  // directly before (twice 1).
  EXPECT_NE(on_disk(path).find("(defun four () (twice 2))\n(twice 1)\n"), std::string::npos) << on_disk(path);
  EXPECT_FALSE(editor->changed_p());
}

TEST_F(CourseSession, EvaluateAllLoadsTheFileThroughTheCourseAndLoadRequiredFilesLoadsItOnce) {
  const QString path = student_file("mine.lisp", "(defun five () (twice 2.5))\n(five)\n");
  ide::CodeEditor* editor = window->open_file(path);
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  // A spy records only what is emitted after it is made, so both come before the trigger.
  QSignalSpy changed(window.get(), &ide::IdeInterface::course_file_changed);
  QSignalSpy evaluated(window.get(), &ide::IdeInterface::course_evaluated);
  // Triggering a disabled QAction does nothing, so the states are brought up to date for the
  // focused editor first.
  window->update_command_states();
  window->action("Evaluate All Expressions")->trigger();
  // (five) is (twice 2.5), which prints 5.0 on a line of its own.
  EXPECT_TRUE(listener_text().contains("\n5.0\n")) << listener_text().toStdString();
  EXPECT_EQ(lisp_print("(course-source-loaded-p *current-course* (pathname " + lisp_quote(path.toStdString()) + "))"),
            "T");
  // The signals may come after the trigger has returned. The ASSERT also keeps first() below from
  // being called on an empty spy.
  ASSERT_TRUE(ide_testing::wait_until([&] { return !changed.isEmpty() && !evaluated.isEmpty(); }));
  EXPECT_EQ(changed.first().first().toString(), path);

  window->action("Load Required Files")->trigger();
  // The counts run over the whole listener text since start-up, so this one covers both commands
  // together.
  EXPECT_EQ(listener_text().count(";; File \"mine.lisp\"..."), 1) << listener_text().toStdString();
  EXPECT_EQ(listener_text().count(";; File \"03_src.lisp\"..."), 2) << "once at start-up, once now";
}

TEST_F(CourseSession, AbortFromTheProgressDialogPrintsAbortedOnce) {
  // (spin n) makes 2^(n+1) - 1 calls and adds up zeros: about 2.2 million million calls for 40,
  // which cannot end by itself within a test, but 7 calls for 2, with the result 0.
  ide_testing::type_and_enter(*window->listener(),
                              "(defun spin (n) (if (= n 0) 0 (+ (spin (- n 1)) (spin (- n 1)))))");
  // The student presses "Abort" once the evaluation's dialog is up.
  ide_testing::AbortWhenProgressShows abort_button;
  ide_testing::type_and_enter(*window->listener(), "(spin 40)");
  abort_button.stop();
  EXPECT_TRUE(abort_button.clicked());
  EXPECT_TRUE(listener_text().endsWith("> (spin 40)\nAborted.\n\n> ")) << listener_text().toStdString();
  EXPECT_EQ(listener_text().count("Aborted."), 1);
  // Uses the definition entered before the abort, so it also shows that the abort left it in
  // place.
  ide_testing::type_and_enter(*window->listener(), "(spin 2)");
  EXPECT_TRUE(listener_text().endsWith("> (spin 2)\n0\n\n> ")) << listener_text().toStdString();
}

// Evaluate All of a file of 40,000 definitions went expression by expression, each on a thread
// of its own, with no dialog for 80 s: it is one evaluation behind the progress dialog, whose Abort
// ends it with what was defined so far kept.
TEST_F(CourseSession, EvaluateAllOfAHugeFileShowsTheProgressDialogAndAbortEndsIt) {
  std::string body;
  // Every function has its own index in its name, from huge-0 to huge-39999, so a call to the last
  // one tells whether the run reached the end of the file.
  for (int i = 0; i < 40000; ++i) body += "(defun huge-" + std::to_string(i) + " (x) (+ x " + std::to_string(i) + "))\n";
  const QString path = student_file("huge.lisp", body);
  ide::CodeEditor* editor = window->open_file(path);
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  window->update_command_states();
  // Declared before the abort helper, whose callback writes to it by reference, so it outlives the
  // helper.
  QString shown;
  ide_testing::AbortWhenProgressShows abort_button(50, {}, [&] {
    // topLevelWidgets also lists hidden windows, hence the check for a visible dialog. The text is
    // copied here because the dialog may be gone once the trigger returns.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<progress::ProgressDialog*>(w); d && d->isVisible()) shown = d->pd_message()->text();
  });
  window->action("Evaluate All Expressions")->trigger();
  abort_button.stop();
  // Without a press the file would be evaluated to its end, and the checks below would mean
  // nothing.
  ASSERT_TRUE(abort_button.clicked()) << "no progress dialog";
  EXPECT_EQ(shown, QString::fromUtf8("Evaluating huge.lisp…"));
  EXPECT_TRUE(listener_text().contains("Aborted.")) << listener_text().right(300).toStdString();
  EXPECT_EQ(listener_text().count("Aborted."), 1);
  // The rest of the file was not evaluated, and the listener goes on.
  ide_testing::type_and_enter(*window->listener(), "(huge-39999 1)");
  EXPECT_TRUE(listener_text().contains("Undefined function HUGE-39999")) << listener_text().right(300).toStdString();
  ide_testing::type_and_enter(*window->listener(), "(+ 1 2)");
  EXPECT_TRUE(listener_text().endsWith("> (+ 1 2)\n3\n\n> ")) << listener_text().right(300).toStdString();
}

}  // namespace
