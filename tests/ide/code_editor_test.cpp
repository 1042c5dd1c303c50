// Code editors on real QScintilla widgets (offscreen) with the real Lisp system and the course
// layer's reading and saving: loading and saving with the metadata line, automatic saving, failed
// saves, files changed on disk, read-only files, evaluation at the cursor, definition intervals
// through edits, the symbols reported, and the colouring by our scanner.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "model/courses/course_files_io.h"
#include "editor_support.h"
#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/lisp_lexer.h"
#include "ide/varnix_interface.h"
#include "embedded/boundary.h"

namespace {

using ide::CodeEditor;
using ide::FileSwitchableLayout;
using namespace ide_testing;
namespace fs = std::filesystem;

// Drives code editors and their tabbed layout with simulated keys, then compares the widget's
// text, the file on disk and what the recording backend was told. Files made by the fixture
// normally start with this metadata line, which the editor strips on loading and puts back on
// saving, so offsets count from the text after it. Edits start a timer that saves; evaluating
// saves first and then passes expressions with their intervals to the backend. The last tests
// check the scanner alone and then the styles it gives the editor.
const QByteArray kMetadataLine = "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 3 :LOADP T) |#\n";

// The members live for one test, so counts, warnings and definition names start afresh. Editors
// are locals of the test body and are destroyed before the backend they refer to.
class CodeEditorTest : public ::testing::Test {
 protected:
  // Returns the path that write_file gives back. Without metadata the file holds just the body,
  // which is how the first-save case is set up.
  QString file(const QString& name, const QByteArray& body, bool with_metadata = true) {
    return write_file(dir.filePath(name), (with_metadata ? kMetadataLine : QByteArray()) + body);
  }
  QTemporaryDir dir;
  RecordingBackend backend;
  Warnings warnings;
};

TEST_F(CodeEditorTest, LoadsWithoutTheMetadataLineAndSavesWithIt) {
  CodeEditor e(backend);
  e.set_file(file("lists.lisp", "(defun f (x) x)\n"));
  EXPECT_EQ(e.text(), "(defun f (x) x)\n");
  EXPECT_EQ(e.metadata().lecture, 3);
  EXPECT_FALSE(e.changed_p()) << "replacing the text while loading is no change";
  EXPECT_FALSE(e.save_timer_active_p());
  EXPECT_EQ(backend.changes, 0);

  // A newly loaded file has its cursor at the start, so the test moves it to the end before typing
  // there.
  e.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(&e, "(f 1)");
  EXPECT_TRUE(e.changed_p());
  // Five keys are typed but the count stays 1, because the editor is already marked changed after
  // the first of them.
  EXPECT_EQ(backend.changes, 1) << "the course hears of the first change only";
  ASSERT_TRUE(e.save());
  EXPECT_FALSE(e.changed_p());
  EXPECT_EQ(read_file(e.file()), kMetadataLine + "(defun f (x) x)\n(f 1)");

  // New metadata (from the file-attributes command) counts as a change and is written.
  model::FileMetadata changed = e.metadata();
  // This replaces the copy completely, so LOADP is not carried over and the saved line below ends
  // after the lecture.
  changed = model::make_file_metadata({.year = 2025, .course = "VX1", .lecture = 5});
  e.set_metadata(changed);
  // The change may be noticed only after the event loop has run, so the test waits for it before
  // saving; a save straight away could find nothing to write.
  ASSERT_TRUE(wait_until([&] { return e.changed_p(); }));
  ASSERT_TRUE(e.save());
  EXPECT_EQ(read_file(e.file()),
            "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 5) |#\n(defun f (x) x)\n(f 1)");

  // A file without a metadata line gets one at its first save.
  CodeEditor plain(backend);
  plain.set_file(file("plain.lisp", "(+ 1 2)\n", false));
  EXPECT_EQ(plain.text(), "(+ 1 2)\n");
  // Typed at offset 0, the semicolon lands before the expression, hence the expected ending with
  // it in front.
  QTest::keyClicks(&plain, ";");
  ASSERT_TRUE(plain.save());
  const QByteArray saved = read_file(plain.file());
  EXPECT_TRUE(saved.startsWith("#| varnix-plist: ")) << saved.toStdString();
  EXPECT_TRUE(saved.endsWith("\n;(+ 1 2)\n")) << saved.toStdString();
  EXPECT_TRUE(warnings.texts.empty());
}

TEST_F(CodeEditorTest, SavesOnceTheIntervalAfterTheFirstChangeNotTheLast) {
  CodeEditor e(backend);
  EXPECT_EQ(e.save_interval_ms(), 15000);
  e.set_file(file("a.lisp", "(a)\n"));
  // Short enough for a test, yet longer than the 250 ms wait below, so the second key falls inside
  // the running interval.
  e.set_save_interval_ms(400);
  QTest::keyClicks(&e, "x");
  ASSERT_TRUE(e.save_timer_active_p());
  QTest::qWait(250);
  QTest::keyClicks(&e, "y");
  // A later change does not postpone the save: the timer was not restarted.
  EXPECT_LT(e.save_timer_remaining_ms(), 300);
  EXPECT_EQ(read_file(e.file()), kMetadataLine + "(a)\n") << "not saved before the interval";
  ASSERT_TRUE(wait_until([&] { return !e.changed_p(); }));
  EXPECT_EQ(read_file(e.file()), kMetadataLine + "xy(a)\n") << "both changes are saved together";
  EXPECT_FALSE(e.save_timer_active_p());
}

TEST_F(CodeEditorTest, AFailedSaveKeepsTheTextUnsavedTellsOnceAndTriesAgain) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  CodeEditor e(backend);
  e.set_file(file("sub/a.lisp", "(a)\n"));
  e.set_save_interval_ms(50);
  // Removing the folder after loading makes the save fail at writing, while the editor still holds
  // the text and the old path.
  ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());  // the folder is gone

  QTest::keyClicks(&e, "1");
  EXPECT_FALSE(e.save());
  // The text must still count as changed after a failure, otherwise later saves would skip it and
  // the edit would be lost on closing.
  EXPECT_TRUE(e.changed_p());
  EXPECT_TRUE(e.save_failed_p());
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_NE(warnings.texts[0].find("Could not save"), std::string::npos) << warnings.texts[0];

  // Further changes try again after the interval, without telling again.
  QTest::keyClicks(&e, "2");
  ASSERT_TRUE(e.save_timer_active_p());
  // Three intervals of 50 ms, enough for the timer to fire and fail again; the warning count must
  // stay at 1.
  QTest::qWait(150);
  EXPECT_TRUE(e.changed_p());
  EXPECT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(e.text(), "12(a)\n") << "no text is lost";

  // Once the folder is back, the next change saves everything.
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  // The editor needs a new edit to start another attempt. That save writes the three keys
  // together, giving 123 before the expression, and clears the failure flag.
  QTest::keyClicks(&e, "3");
  ASSERT_TRUE(wait_until([&] { return !e.changed_p(); }));
  EXPECT_FALSE(e.save_failed_p());
  EXPECT_EQ(read_file(dir.filePath("sub/a.lisp")), kMetadataLine + "123(a)\n");
  EXPECT_EQ(warnings.texts.size(), 1u);
}

TEST_F(CodeEditorTest, AFileChangedOnDiskIsSavedUnderANewNameWithItsMessage) {
  CodeEditor e(backend);
  QSignalSpy renamed(&e, &CodeEditor::file_renamed);
  const QString path = file("lists.lisp", "(a)\n");
  e.set_file(path);
  // Another program writes the file (its write date is later than the load).
  write_file(path, kMetadataLine + "(theirs)\n");
  // Both writes could fall within one tick of the file system's clock. Moving the date 5 seconds
  // ahead makes the file certainly later than the load.
  fs::last_write_time(path.toStdString(), fs::last_write_time(path.toStdString()) + std::chrono::seconds(5));
  write_file(dir.filePath("lists-1.lisp"), "taken");  // the first new name is taken already

  QTest::keyClicks(&e, "mine ");
  ASSERT_TRUE(e.save());
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0], "File \"lists.lisp\" changed on disk. Saving under new name.");
  EXPECT_EQ(read_file(path), kMetadataLine + "(theirs)\n") << "the other program's file is not overwritten";
  // The editor reports canonical paths, and canonicalFilePath gives an empty string for a missing
  // file, so this can be asked only after the save has created the second file.
  const QString second = QFileInfo(dir.filePath("lists-2.lisp")).canonicalFilePath();
  EXPECT_EQ(read_file(second), kMetadataLine + "mine (a)\n");
  EXPECT_EQ(e.file(), second) << "the editor now edits the second file";
  ASSERT_EQ(renamed.count(), 1);
  // Later saves go to the second file without further warning.
  QTest::keyClicks(&e, "x");
  // The editor must now compare against the second file's write date. If it kept the first file's,
  // this save would warn and rename again.
  ASSERT_TRUE(e.save());
  EXPECT_EQ(read_file(second), kMetadataLine + "mine x(a)\n");
  EXPECT_EQ(warnings.texts.size(), 1u);
}

TEST_F(CodeEditorTest, AKilledSaveLeavesTheOldOrTheNewFileNeverAPart) {
  // The save routine writes a temporary file and renames it over the file; a child process
  // saving through it is killed at random moments.
  const fs::path target = dir.filePath("big.lisp").toStdString();
  // Both texts are 4 MiB, large enough for a kill to land in the middle of a write. Their equal
  // length means that a mixture would not show in the size, so the contents are compared.
  const std::string old_text(4 << 20, 'o'), new_text(4 << 20, 'n');
  courses::write_file_atomically(target, old_text);
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops without end and never returns into the test framework; the signal is its
      // one way out. It writes the new text first, then alternates.
      for (int i = 0;; ++i) courses::write_file_atomically(target, i % 2 ? old_text : new_text);
    }
    // The waits grow by 2.5 ms a round, from 3 ms to 20.5 ms, so that the kills hit different
    // stages of writing and renaming.
    usleep(3000 + round * 2500);
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child before reading ensures that no rename can still happen during the
    // read, and leaves no zombie process.
    waitpid(child, &status, 0);
    const QByteArray now = read_file(QString::fromStdString(target.string()));
    ASSERT_TRUE(now == QByteArray::fromStdString(old_text) || now == QByteArray::fromStdString(new_text))
        << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST_F(CodeEditorTest, ReadOnlyFilesRefuseEditsAndTheOpeningWarnings) {
  // The backend's answers are keyed by file name and must be in place before the files open, since
  // the opening warnings depend on them. The strange file is given no read-only reason, just one
  // against evaluating.
  backend.read_only["other.lisp"] = model::ReadOnlyReason::Course;
  backend.cannot_compile["other.lisp"] = model::CannotCompileReason::Course;
  backend.cannot_compile["strange.lisp"] = model::CannotCompileReason::Language;
  const QString other = file("other.lisp", "(a)\n");
  const QString strange = file("strange.lisp", "(b)\n");
  const QString fine = file("fine.lisp", "(c)\n");

  FileSwitchableLayout layout(backend);
  CodeEditor* e = layout.add_file(other);
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0], "The file belongs to another course and cannot be edited or evaluated. ");
  EXPECT_TRUE(e->isReadOnly());
  QTest::keyClicks(e, "xyz");
  EXPECT_EQ(e->text(), "(a)\n");
  EXPECT_FALSE(e->changed_p());
  EXPECT_FALSE(e->save_timer_active_p());
  // The refusal comes from the editor itself: the outcome is Failed and the backend has recorded
  // no evaluation.
  EXPECT_EQ(e->handle_eval_current_expression(), model::EvalOutcome::Failed);
  EXPECT_TRUE(backend.evaluations.empty()) << "a file of another course is not evaluated";

  warnings.texts.clear();
  layout.add_file(strange);
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0], "Language of the file is unknown, the file cannot be evaluated. ");

  warnings.texts.clear();
  layout.add_file(fine);
  layout.add_file(other);  // only selected: no new editor, no warning
  EXPECT_TRUE(warnings.texts.empty());

  // Replacing the set gives one collected warning for the group instead of one for each file, and
  // a single affected file among them is enough to cause it.
  layout.set_files({fine, other});
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0],
            "One or more of the files cannot be edited or evaluated because they use unknown language or belong to another course. ");
}

TEST_F(CodeEditorTest, AFileThatIsNotUtf8OpensReadOnlyAndKeepsEveryByte) {
  // An old Windows-1250 file: "\u00e9\u010d" and a stray byte.
  const QByteArray old_bytes = kMetadataLine + "(print \"\xE9\xE8\xFF\")\n";
  const QString old_file = write_file(dir.filePath("star\u00fd.lisp"), old_bytes);
  {
    FileSwitchableLayout layout(backend);
    CodeEditor* e = layout.add_file(old_file);
    EXPECT_EQ(e->read_only_reason(), model::ReadOnlyReason::Encoding);
    EXPECT_TRUE(e->isReadOnly());
    ASSERT_EQ(warnings.texts.size(), 1u);
    EXPECT_EQ(warnings.texts[0],
              "The file star\u00fd.lisp is not UTF-8 text. It is opened read-only, so that none of its bytes change. ");
    e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(e, "(x)");
    EXPECT_FALSE(e->changed_p());
    e->save();
    e->set_metadata(e->metadata());  // new file attributes do not reach a file kept byte for byte
    // New metadata can take effect later, through the event loop. Waiting before the second save
    // gives such a change the chance to arrive and show up in the file.
    QTest::qWait(50);
    e->save();
  }
  EXPECT_EQ(read_file(old_file), old_bytes) << "closing the editor wrote the file";

  // The same letters in UTF-8 are text like any other: edited and saved exactly.
  warnings.texts.clear();
  const QString utf8_file = file("\u0159e\u0161en\u00ed.lisp", "(print \"\u00e9\u010d\")\n");
  CodeEditor e(backend);
  e.set_file(utf8_file);
  EXPECT_EQ(e.read_only_reason(), model::ReadOnlyReason::None);
  EXPECT_TRUE(warnings.texts.empty());
  e.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  type(e, ";\u017e");
  ASSERT_TRUE(e.save());
  EXPECT_EQ(read_file(utf8_file), kMetadataLine + QString("(print \"\u00e9\u010d\")\n;\u017e").toUtf8());
}

TEST_F(CodeEditorTest, AFileOpensOnceAndReopeningSelectsIt) {
  const QString a = file("a.lisp", "(a)\n");
  const QString b = file("b.lisp", "(b)\n");
  FileSwitchableLayout layout(backend);
  QSignalSpy switched(&layout, &FileSwitchableLayout::switched);
  CodeEditor* ea = layout.add_file(a);
  CodeEditor* eb = layout.add_file(b);
  EXPECT_EQ(layout.current_editor(), eb);
  // Another spelling of the same file.
  EXPECT_EQ(layout.add_file(dir.path() + "/./a.lisp"), ea);
  EXPECT_EQ(layout.count(), 2);
  EXPECT_EQ(layout.current_editor(), ea);
  // Three calls, three switches: opening a, opening b and going back to a. The list below keeps
  // the order of opening, although a was selected last.
  EXPECT_EQ(switched.count(), 3);
  EXPECT_EQ(layout.files(), (QStringList{QFileInfo(a).canonicalFilePath(), QFileInfo(b).canonicalFilePath()}));
  EXPECT_EQ(layout.select_file(dir.filePath("missing.lisp")), nullptr);
  // Files that do not exist are skipped when the set is replaced.
  layout.set_files({b, dir.filePath("missing.lisp"), a}, true);
  EXPECT_EQ(layout.count(), 2);
  EXPECT_EQ(layout.current_file(), QFileInfo(a).canonicalFilePath());
}

TEST_F(CodeEditorTest, EvaluateAtTheCursorReachesTheBackendWithTheInterval) {
  // Character offsets count code points: the accented letters before the expression are one
  // character each however many bytes they take.
  const QString path = file("e.lisp", ";; é ü\n(defun f (x) x)\n\n(+ 1 2)\n");
  CodeEditor e(backend);
  e.set_file(path);
  std::vector<model::OutputItem> out;
  e.set_listener_write([&](const model::OutputItem& item) { out.push_back(item); });
  // The first line is 7 characters, the definition covers 7 to 22, and two line ends put the
  // expression at 24 to 31. Counted in bytes it would start at 26, because the two accented
  // letters take two bytes each.
  e.set_cursor_offset(27);  // inside (+ 1 2)
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  ASSERT_EQ(backend.evaluations.size(), 1u);
  const auto& ev = backend.evaluations[0];
  EXPECT_EQ(ev.text, "(+ 1 2)");
  EXPECT_EQ(ev.location.source, QFileInfo(path).canonicalFilePath().toStdString());
  EXPECT_EQ(ev.location.lecture, 3);
  ASSERT_TRUE(ev.location.interval);
  EXPECT_EQ(*ev.location.interval, (model::Interval{24, 31}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().texts, std::vector<std::string>{"3"});

  // The cursor right after an expression takes that expression.
  e.set_cursor_offset(22);
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  EXPECT_EQ(backend.evaluations.back().text, "(defun f (x) x)");
  // Unsaved changes are saved before evaluating.
  e.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(&e, "(f 5)");
  // The result 5 also shows that the definition of f evaluated above is still in the Lisp system.
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  EXPECT_FALSE(e.changed_p());
  EXPECT_TRUE(read_file(path).endsWith("(f 5)"));
  EXPECT_EQ(out.back().texts, std::vector<std::string>{"5"});
  // A reading error is reported; an empty place evaluates nothing.
  e.setText("(+ 1 2))");
  // The cursor stands after the surplus parenthesis. The outcome of this call is left open; the
  // count below merely allows it one evaluation at most, and none for the blank text.
  e.set_cursor_offset(8);
  const std::size_t before = backend.evaluations.size();
  e.handle_eval_current_expression();
  e.setText("   ");
  e.set_cursor_offset(1);
  EXPECT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Incomplete);
  EXPECT_LE(backend.evaluations.size(), before + 1);
}

TEST_F(CodeEditorTest, EvaluateAllLoadsTheSavedFile) {
  const QString path = file("all.lisp", "(defparameter *vx-all-a* 1)\n(defparameter *vx-all-b* (+ *vx-all-a* 1))\n");
  CodeEditor e(backend);
  e.set_file(path);
  std::vector<model::OutputItem> out;
  e.set_listener_write([&](const model::OutputItem& item) { out.push_back(item); });
  ASSERT_EQ(e.handle_eval_buffer(), model::EvalOutcome::Completed);
  ASSERT_EQ(backend.evaluations.size(), 2u);
  // The first form is 27 characters and a line end, so the second starts at 28; its own 42
  // characters take it to 70.
  EXPECT_EQ(backend.evaluations[1].location.interval, (model::Interval{28, 70}));
  // Asks the running Lisp system itself: the value 2 requires that both forms were evaluated, and
  // in file order, since the second reads the first.
  EXPECT_EQ(embedded::eval_text("*vx-all-b*", "CL-USER").value().to_integer(), 2);
}

TEST_F(CodeEditorTest, DefinitionIntervalsMoveWithTheEdits) {
  const QString path = file("d.lisp", "(defun f (x) x)\n");
  CodeEditor e(backend);
  e.set_file(path);
  e.set_cursor_offset(3);
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  // The key under which the backend of this fixture knows the first definition evaluated. The
  // interval is the 15 characters of the form.
  const std::string element = "def1";
  ASSERT_EQ(e.tracked_interval(element), (model::Interval{0, 15}));

  // Lines inserted above, then text typed directly before its first character and after its
  // last: Find Source selects exactly the definition.
  e.set_cursor_offset(0);
  type(e, ";; é new line");
  QTest::keyClick(&e, Qt::Key_Return);
  QTest::keyClick(&e, Qt::Key_Return);
  // The position is searched for in the text, so the test does not depend on what the Return key
  // inserts besides the line end.
  const int start = e.text().indexOf("(defun");
  e.set_cursor_offset(start);
  QTest::keyClicks(&e, "x ");
  // The last x) closes the definition, and 2 further is the offset directly after it. Text typed
  // there, like the text typed at the start, must stay outside the interval.
  e.set_cursor_offset(e.text().lastIndexOf("x)") + 2);
  QTest::keyClicks(&e, " y");
  ASSERT_TRUE(e.find_source(element));
  EXPECT_EQ(e.selectedText(), "(defun f (x) x)");

  // Edits inside the definition move its end.
  e.set_cursor_offset(e.text().indexOf("(x)") + 1);
  QTest::keyClicks(&e, "yy ");
  ASSERT_TRUE(e.find_source(element));
  EXPECT_EQ(e.selectedText(), "(defun f (yy x) x)");

  // Closing stores the offsets in the saved text.
  e.closing();
  // Nothing has saved the latest edits explicitly, so finding them in the file shows that closing
  // writes them. The metadata line is cut off because the stored offsets do not count it.
  const QString saved = QString::fromUtf8(read_file(e.file()).mid(kMetadataLine.size()));
  ASSERT_TRUE(backend.stored.count(element));
  ASSERT_TRUE(backend.stored[element]);
  const auto [a, b] = *backend.stored[element];
  EXPECT_EQ(saved.mid(a, b - a), "(defun f (yy x) x)");
}

TEST_F(CodeEditorTest, ADeletedDefinitionLosesItsInterval) {
  CodeEditor e(backend);
  e.set_file(file("d.lisp", "(defun g () 1)\n(+ 1 2)\n"));
  e.set_cursor_offset(1);
  ASSERT_EQ(e.handle_eval_current_expression(), model::EvalOutcome::Completed);
  // Selects the 14 characters of the definition exactly. Scintilla counts bytes here, which equal
  // characters in this plain ASCII text.
  e.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 14L);
  e.removeSelectedText();
  EXPECT_FALSE(e.tracked_interval("def1"));
  EXPECT_FALSE(e.find_source("def1"));
  e.closing();
  // An entry must exist but hold no interval: the backend was told to drop it, which differs from
  // never having been told.
  ASSERT_TRUE(backend.stored.count("def1"));
  EXPECT_FALSE(backend.stored["def1"]) << "invalid points drop the interval instead of storing wrong offsets";
}

TEST_F(CodeEditorTest, ReportsTheOperatorTypedAndWholeSymbolsSelected) {
  CodeEditor e(backend);
  e.set_file(file("s.lisp", "", true));
  std::vector<std::pair<QString, bool>> reports;
  QObject::connect(&e, &CodeEditor::current_symbol, [&](CodeEditor*, const QString& s, bool op) {
    reports.emplace_back(s, op);
  });
  // The space after the name triggers the report. The name arrives in upper case, as the Lisp
  // reader would read it, and is marked as an operator.
  QTest::keyClicks(&e, "(car ");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::pair<QString, bool>{"CAR", true}));
  QTest::keyClicks(&e, "(no-such-function-here ");
  EXPECT_EQ(reports.size(), 1u) << "only a function's name is reported";

  // Shift+Right over a whole symbol reports it as a non-operator; part of a name reports nothing.
  e.setText("(list alpha)");
  e.set_cursor_offset(6);
  // The symbol covers 6 to 11, so five steps select it whole. The shorter selections on the way
  // add no report, which is why the total is exactly 2.
  for (int i = 0; i < 5; ++i) QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], (std::pair<QString, bool>{"ALPHA", false}));
  EXPECT_TRUE(e.selected_symbol_p());
  e.set_cursor_offset(6);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&e, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(e.selected_symbol_p());
  // The partial selection is still remembered as text, even though it was not reported as a
  // symbol.
  EXPECT_EQ(e.seen_selected_text(), "alp");
}

TEST_F(CodeEditorTest, TheUnfocusedSelectionKeepsAnOverlay) {
  CodeEditor e(backend);
  e.set_file(file("o.lisp", "(alpha beta)\n"));
  e.SendScintilla(QsciScintillaBase::SCI_SETSEL, 1UL, 6L);
  e.ensure_region_overlay();
  // False stands for the state without focus. Bytes 1 to 6 are the word alpha, and the overlay
  // must cover the same range as the selection.
  e.set_region_face(false);
  EXPECT_EQ(e.region_overlay(), (std::pair<int, int>{1, 6}));
  EXPECT_EQ(e.region_overlay_color(), QColor(0xd9, 0xd9, 0xd9)) << "grey 85 in the light theme";
  // The overlay already exists, so its colour has to be changed in place: 85 percent of 255 is
  // about 217, or d9, and 35 percent is about 89, or 59.
  e.update_theme_colors(ide::VarnixInterface::element_theme_colors(ide::Theme::Dark));
  EXPECT_EQ(e.region_overlay_color(), QColor(0x59, 0x59, 0x59)) << "grey 35 in the dark theme";
}

// ---- colouring ----

struct TokenCase {
  const char* text;
  std::vector<std::pair<const char*, ide::LispStyle>> expected;  // piece -> style
};

TEST(LispScanner, TokenClassesOfTheReaderSyntax) {
  using S = ide::LispStyle;
  // The harder rows: an escaped quote does not end a string, an inner comment must close before
  // the outer one can, 1+ is a symbol although it starts like a number, and the parenthesis in a
  // character literal is no bracket.
  const std::vector<TokenCase> cases = {
      {"(defun f (x) ; note\n x)", {{"defun", S::Default}, {"(", S::Paren}, {"; note", S::Comment}, {")", S::Paren}, {"x", S::Default}}},
      {"\"a (b) ; c\" d", {{"\"a (b) ; c\"", S::String}, {"d", S::Default}}},
      {"\"esc \\\" q\" 12", {{"\"esc \\\" q\"", S::String}, {"12", S::Number}}},
      {"#| outer #| inner |# still |# :key", {{"#| outer #| inner |# still |#", S::Comment}, {":key", S::Keyword}}},
      {"'(a 1.5 -3 2/3 1e5 1+) #\\( #\\Space", {{"'", S::Quote}, {"1.5", S::Number}, {"-3", S::Number},
                                               {"2/3", S::Number}, {"1e5", S::Number}, {"1+", S::Default},
                                               {"#\\(", S::Character}, {"#\\Space", S::Character}}},
      {"|a b| c", {{"|a b|", S::Default}, {"c", S::Default}}},
      {"héllo ;é", {{"héllo", S::Default}, {";é", S::Comment}}},
  };
  for (const TokenCase& c : cases) {
    const std::string text = c.text;
    ide::LispScanState state;
    const auto tokens = ide::scan_lisp_tokens(text, state);
    // Count serves as a mark for bytes that no token has covered. Tokens are measured in bytes, so
    // the accented letters fill two places each.
    std::vector<S> style_at(text.size(), S::Count);
    for (const auto& t : tokens)
      for (int i = t.start; i < t.start + t.length; ++i) style_at[i] = t.style;
    for (std::size_t i = 0; i < text.size(); ++i) ASSERT_NE(style_at[i], S::Count) << c.text << " gap at " << i;
    for (const auto& [piece, style] : c.expected) {
      const std::size_t at = text.find(piece);
      ASSERT_NE(at, std::string::npos) << piece;
      for (std::size_t i = at; i < at + std::strlen(piece); ++i)
        EXPECT_EQ(static_cast<int>(style_at[i]), static_cast<int>(style)) << c.text << ": " << piece << " at " << i;
    }
    // Each text closes its strings and comments, so the scanner has to end in its starting state;
    // anything else would spill over into following text.
    EXPECT_EQ(state, ide::LispScanState{}) << c.text;
  }
}

TEST(LispScanner, StringsAndCommentsCarryOverLineEnds) {
  ide::LispScanState state;
  std::vector<ide::LispScanState> line_ends;
  // The first line ends inside the string, the second inside a comment of depth 1, and the third
  // with nothing open, one recorded state for each line end.
  ide::scan_lisp_tokens("(a \"one\ntwo\" #| x\n|# b)\n", state, &line_ends);
  ASSERT_EQ(line_ends.size(), 3u);
  EXPECT_TRUE(line_ends[0].in_string);
  EXPECT_EQ(line_ends[1].comment_depth, 1);
  EXPECT_EQ(line_ends[2], ide::LispScanState{});
  // A scan that starts inside a string continues it.
  ide::LispScanState inside = ide::LispScanState::decode(line_ends[0].encode());
  const auto tokens = ide::scan_lisp_tokens("two\" b", inside);
  EXPECT_EQ(tokens.front().style, ide::LispStyle::String);
  EXPECT_EQ(tokens.front().length, 4);
}

TEST_F(CodeEditorTest, TheEditorIsColouredByTheScanner) {
  CodeEditor e(backend);
  e.set_file(file("c.lisp", "(defun f () \"doc\")\n#| block\nstill |#\n; line\n(g :k 42)\n"));
  e.recolor();
  const QString text = e.text();
  auto style_of = [&](const QString& piece) {
    // Scintilla looks styles up by byte, so the character index is converted first. Just the first
    // byte of the piece is examined, which is why (g is expected to be a parenthesis.
    const int at = e.byte_position(text.indexOf(piece));
    return static_cast<ide::LispStyle>(e.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(at)));
  };
  EXPECT_EQ(style_of("\"doc\""), ide::LispStyle::String);
  EXPECT_EQ(style_of("still"), ide::LispStyle::Comment) << "the second line of a block comment";
  EXPECT_EQ(style_of("; line"), ide::LispStyle::Comment);
  EXPECT_EQ(style_of(":k"), ide::LispStyle::Keyword);
  EXPECT_EQ(style_of("42"), ide::LispStyle::Number);
  EXPECT_EQ(style_of("defun"), ide::LispStyle::Default);
  EXPECT_EQ(style_of("(g"), ide::LispStyle::Paren);
  // Opening a string above restyles what follows.
  e.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
  QTest::keyClicks(&e, "\"");
  e.recolor();
  // Byte 2 is now the d of defun, which had the default style before. The new quote opens a string
  // that runs to the next quote, so it must be restyled.
  EXPECT_EQ(static_cast<ide::LispStyle>(e.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 2UL)), ide::LispStyle::String);
}

}  // namespace
