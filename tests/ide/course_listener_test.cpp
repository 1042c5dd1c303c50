// The listener widget evaluating through the course: the sample course loaded, keys typed into a
// real ListenerEditor on the offscreen platform, the buffer compared with the listener's layout.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "model/courses/library_signatures.h"
#include "ide/code_editor.h"
#include "model/course_listener_backend.h"
#include "ide/listener_editor.h"
#include "ide/ide_preferences.h"
#include "shell/preferences_accessors.h"
#include "ide/listener_support.h"
#include "model/courses/course_fixture.h"
#include "model/courses/sample_served.h"

using namespace courses_test;

namespace {

class CourseListener : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_sample_course_current(root / "served", sync));
  }
  static void type_line(ide::ListenerEditor& listener, const QString& text) {
    QTest::keyClicks(&listener, text);
    QTest::keyClick(&listener, Qt::Key_Return);
  }
};

TEST_F(CourseListener, ReturnEvaluatesThroughTheCourse) {
  model::CourseListenerBackend backend;
  EXPECT_EQ(backend.course_language_name(), "VX1");
  ide::ListenerEditor listener(backend, "VX1");
  type_line(listener, "(twice 21)");
  type_line(listener, "(+ 1");  // incomplete: the input goes on on the next line
  type_line(listener, "2)");
  type_line(listener, "(twice nil)");
  type_line(listener, "(list * ** ***)");
  EXPECT_EQ(listener.toPlainText().toStdString(),
            "> (twice 21)\n42\n\n"
            "> (+ 1\n     2)\n3\n\n"
            "> (twice nil)\nError in function *: Elements of (2 NIL) are not NUMBERs. \n\n"
            "> (list * ** ***)\n(3 42 NIL)\n\n"
            "> ");
}

TEST_F(CourseListener, CodeEditorsReadJudgeAndEvaluateThroughTheCourse) {
  model::CourseListenerBackend backend;
  const std::string year = lisp_print("(current-academic-year)");
  auto write = [&](const std::string& name, const std::string& plist, const std::string& body) {
    const std::filesystem::path p = root / name;
    std::ofstream(p) << "#| varnix-plist: " << plist << " |#\n" << body;
    return QString::fromStdString(p.string());
  };
  const QString own = write("own.lisp", "(:YEAR " + year + " :COURSE \"VX1\" :LECTURE 3)", "(twice 4)\n(twice 5)\n");
  const QString other = write("other.lisp", "(:YEAR 1999 :COURSE \"OTHER\" :LECTURE 1)", "(twice 6)\n");

  ide::CodeEditor e(backend);
  e.set_file(own);
  EXPECT_EQ(e.read_only_reason(), model::ReadOnlyReason::None);
  EXPECT_EQ(e.cannot_compile_reason(), model::CannotCompileReason::None);
  std::vector<std::string> out;
  e.set_listener_write([&](const model::OutputItem& item) {
    for (const std::string& t : item.texts) out.push_back(t);
  });
  e.set_cursor_offset(12);  // in (twice 5)
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "10");
  out.clear();
  ASSERT_EQ(e.handle_eval_buffer(), model::EvalOutcome::Completed);

  // A definition evaluated from the editor follows the edits above it.
  e.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(&e, "(defun thrice (x) (* 3 x))");
  e.set_cursor_offset(e.text().size());
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  const std::vector<model::DefinitionSite> sites = backend.definition_sites(e.file().toStdString());
  ASSERT_EQ(sites.size(), 1u);
  e.set_cursor_offset(0);
  QTest::keyClicks(&e, ";; new");
  QTest::keyClick(&e, Qt::Key_Return);
  ASSERT_TRUE(e.find_source(sites[0].element));
  EXPECT_EQ(e.selectedText(), "(defun thrice (x) (* 3 x))");
  e.closing();
  const std::vector<model::DefinitionSite> after = backend.definition_sites(e.file().toStdString());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].element, sites[0].element) << "the same element keeps its id";
  EXPECT_EQ(after[0].interval, (model::Interval{sites[0].interval.first + 7, sites[0].interval.second + 7}));

  ide::CodeEditor o(backend);
  o.set_file(other);
  EXPECT_EQ(o.read_only_reason(), model::ReadOnlyReason::Course);
  EXPECT_EQ(o.cannot_compile_reason(), model::CannotCompileReason::Course);
  EXPECT_TRUE(o.isReadOnly());
}

TEST_F(CourseListener, LoadRequiredFilesLoadsTheFileAfterWhatItDependsOn) {
  model::CourseListenerBackend backend;
  const std::string year = lisp_print("(current-academic-year)");
  const std::filesystem::path file = sync / "courses" / year / "VX1" / "src" / "03_broken_examples.lisp";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  // Forget a definition of the file and one of the file it depends on (03_src).
  lisp("(progn (fmakunbound (find-symbol \"HEAD-OF\" (course-package *current-course*)))"
       "       (fmakunbound (find-symbol \"LIST-LENGTH*\" (course-package *current-course*))) t)");
  std::vector<model::OutputItem> out;
  const model::OutputSink sink = [&](const model::OutputItem& item) { out.push_back(item); };
  backend.load_required_files(file.string(), sink);
  // Its third expression fails: the error is reported, the first two definitions are back.
  bool error_seen = false;
  for (const model::OutputItem& item : out)
    for (const std::string& t : item.texts)
      if (item.kind == model::OutputKind::Error && t.find("5 is not a list. ") != std::string::npos) error_seen = true;
  EXPECT_TRUE(error_seen);
  ide::ListenerEditor listener(backend, "VX1");
  type_line(listener, "(head-of (list 7 8))");
  type_line(listener, "(list-length* (list 7 8))");
  type_line(listener, "(never-defined)");
  EXPECT_EQ(listener.toPlainText().toStdString(),
            "> (head-of (list 7 8))\n7\n\n> (list-length* (list 7 8))\n2\n\n"
            "> (never-defined)\nError: Undefined function NEVER-DEFINED. \n\n> ");
}

}  // namespace

namespace {

// A student's program that prints without end must not eat the machine: the listener keeps the
// last lines of the preference's maximum and says in its first line how many went before them.
TEST_F(CourseListener, OutputBeyondTheMaximumLinesDropsTheOldestWithANote) {
  prefs::set_listener_maximum_lines(shell::LispData::integer(100));
  model::CourseListenerBackend backend;
  ide::ListenerEditor listener(backend, "VX1");
  EXPECT_EQ(listener.maximum_lines(), 100);
  type_line(listener, "(defun down (n) (if (= n 0) 0 (down (- n 1))))");
  type_line(listener, "(trace down)");
  type_line(listener, "(down 300)");  // 602 trace lines
  const QStringList lines = listener.toPlainText().split('\n');
  ASSERT_LE(lines.size(), 112);
  // Everything before the kept lines is gone: the session had 7 + 602 + 3 lines in all.
  EXPECT_EQ(lines.first().toStdString(),
            QString(";; %1 earlier lines were removed: the listener keeps the last 100 lines.")
                .arg(7 + 602 + 3 - (lines.size() - 1))
                .toStdString());
  EXPECT_EQ(lines.mid(lines.size() - 5).join('\n').toStdString(),
            "  <- function DOWN: 0\n <- function DOWN: 0\n0\n\n> ");
  // Typing and the prompt are as before; a second flood adds to the same one note.
  type_line(listener, "(untrace down)");
  type_line(listener, "(twice 21)");
  EXPECT_TRUE(listener.toPlainText().endsWith("> (twice 21)\n42\n\n> "));
  EXPECT_TRUE(ide_testing::protected_text(listener).endsWith("42\n\n> "));
  type_line(listener, "(trace down)");
  type_line(listener, "(down 300)");
  const long long first_cut = listener.trimmed_lines();
  EXPECT_GT(first_cut, 1000);
  EXPECT_EQ(listener.toPlainText().count("earlier lines were removed"), 1);
  EXPECT_TRUE(listener.toPlainText().startsWith(QString(";; %1 earlier").arg(first_cut)));
  type_line(listener, "(twice 2)");
  EXPECT_TRUE(listener.toPlainText().endsWith("> (twice 2)\n4\n\n> "));
  prefs::set_listener_maximum_lines(shell::LispData::nil());
}

TEST_F(CourseListener, AMaximumLinesPreferenceThatIsNoSensibleNumberGivesTheDefault) {
  struct Case {
    shell::LispData value;
    int lines;
  };
  const std::vector<Case> cases = {{shell::LispData::integer(500), 500},
                                   {shell::LispData::integer(5), ide::preference::kListenerDefaultMaximumLines},
                                   {shell::LispData::string("many"), ide::preference::kListenerDefaultMaximumLines},
                                   {shell::LispData::nil(), ide::preference::kListenerDefaultMaximumLines}};
  model::CourseListenerBackend backend;
  for (const Case& c : cases) {
    prefs::set_listener_maximum_lines(c.value);
    ide::ListenerEditor listener(backend, "VX1");
    EXPECT_EQ(listener.maximum_lines(), c.lines);
  }
}

}  // namespace

TEST_F(CourseListener, APastedMegabyteSymbolIsEvaluatedAndTheListenerGoesOn) {
  // A line without a space used to be laid out again and again to find a place to break it:
  // a pasted megabyte froze the window for many minutes.
  model::CourseListenerBackend backend;
  ide::ListenerEditor listener(backend, "VX1");
  listener.show();
  const QString name(1000000, 'a');
  listener.insertPlainText("(list (quote " + name + "))");
  QTest::keyClick(&listener, Qt::Key_Return);
  type_line(listener, "(+ 1 2)");
  const std::string shown = "(" + std::string(99999, 'A') + " ... [cut off after 100,000 characters]\n\n";
  EXPECT_EQ(listener.toPlainText().toStdString(),
            "> (list (quote " + name.toStdString() + "))\n" + shown + "> (+ 1 2)\n3\n\n> ");
}
