// The student's work in the main window on the sample course, attacked as a hostile disk would:
// every byte the student did not change stays (NUL bytes, CR LF line ends, a byte-order mark, no
// final line break), a file that cannot be written or read is never replaced, a save that fails
// (a full disk, a read-only or vanished folder) says why and keeps the text unsaved, and closing
// the window never drops changes that could not be saved without asking.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <csignal>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "course_window_support.h"
#include "ide/code_editor.h"
#include "ide/file_tree.h"
#include "ide/file_switchable_layout.h"
#include "ide/listener_editor.h"
#include "ide/termination_close.h"
#include "modal_support.h"

using namespace ide_testing;
using namespace courses_test;
namespace fs = std::filesystem;

namespace {

// The file-system permissions of another user for the GUI thread, where the saves run: the
// administrator passes every permission check, a student does not.
class AsStudentUser {
 public:
  // Does nothing when the tests run as an ordinary user, whose permission checks already apply.
  // Otherwise the folders are opened first and the identity switched second, because after the
  // switch this thread could no longer chmod folders that belong to the administrator.
  explicit AsStudentUser(const fs::path& root) {
    if (geteuid() != 0) return;
    // The other user must reach the test's folders.
    for (fs::path p = root; !p.empty() && p != p.root_path(); p = p.parent_path())
      if (p.string().find("/vx-courses-") != std::string::npos) ::chmod(p.c_str(), 0755);
    // setfsuid changes only the identity used for file access, and only for the calling thread.
    // The effective user stays 0, which is what lets the destructor switch back.
    setfsuid(65534);
    active_ = true;
  }
  ~AsStudentUser() {
    if (active_) setfsuid(0);
  }

 private:
  bool active_ = false;
};

// Fixture for tests that write a file with exact bytes, open it in the real window, type with key
// events and compare the bytes on disk afterwards. A test may prepare several files before the
// window exists, since editor_of opens it on first use.
class StudentWork : public CourseWindowTest {
 protected:
  // The Lisp side decides where the current course keeps the file, so the test and the program
  // agree on the path. A name may hold a folder, as "složka/úkol.lisp" does, hence the
  // create_directories. An existing file of that name is overwritten.
  fs::path student_file(const std::string& name, const QByteArray& bytes) {
    const fs::path p =
        lisp("(namestring (course-student-local-path *current-course* " + lisp_quote(name) + "))").to_utf8();
    fs::create_directories(p.parent_path());
    write_file(q(p), bytes);
    return p;
  }
  // The first line of a student file, which the editor keeps out of its text. `end` lets a test
  // give that line a CR LF ending; lecture 3 is the value the metadata check expects back.
  QByteArray head(const char* end = "\n") {
    return "#| varnix-plist: (:YEAR " + QByteArray::number(year) + " :COURSE \"VX1\" :LECTURE 3) |#" + end;
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  // Opening a file that is already open gives back its existing editor, so a test can call this
  // again for the same path. The reference is valid only while the window keeps that editor.
  ide::CodeEditor& editor_of(const fs::path& file) {
    if (!window) open();
    ide::CodeEditor* e = window->open_file(q(file));
    EXPECT_NE(e, nullptr);
    e->setFocus();
    return *e;
  }
  // The student types `text` at character `offset` of the editor's text.
  static void type_at(ide::CodeEditor& e, int offset, const QString& text) {
    // The offset counts characters of the editor's text, without the metadata line. Typing goes
    // through key events rather than by setting the text, so a read-only editor refuses it just as
    // it would refuse a person.
    e.set_cursor_offset(offset);
    for (QChar ch : text) {
      if (ch == '\n') QTest::keyClick(&e, Qt::Key_Return);
      else QTest::keyClicks(&e, QString(ch));
    }
  }
  // Searches every warning gathered since the test began, not just the latest, so `part` should
  // name the file or the reason closely enough not to match an earlier message.
  bool warned(const std::string& part) const {
    for (const std::string& t : warnings.texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all_warnings() const {
    std::string out;
    for (const std::string& t : warnings.texts) out += "[" + t + "] ";
    return out;
  }
  Warnings warnings;
};

TEST_F(StudentWork, ASaveChangesOnlyWhatTheStudentTyped) {
  struct Case {
    const char* name;
    QByteArray on_disk;
    // For crlf.lisp, offset 3 is just behind "(a)". The typed "\n(c)" makes a new line there, and
    // the saved file must have CR LF after it like its neighbours.
    int offset;
    QString typed;
    QByteArray saved;
  };
  const QByteArray h = head(), hcr = head("\r\n"), bom = "\xEF\xBB\xBF";
  // The length is given because a plain C string would end at the NUL: 4 bytes for "(a)\n", 8 for
  // the comment line with the NUL, 4 for "(b)\n", 16 in all.
  const QByteArray nul("(a)\n; \0 end\n(b)\n", 16);
  // Each row differs from its saved bytes only by the typed text. In last.lisp the missing final
  // line break must stay missing, and in the fourth row the metadata line ends in LF while the
  // body ends in CR LF, and both stay so.
  const std::vector<Case> cases = {
      {"nul.lisp", h + nul, 0, "z", h + "z" + nul},
      {"crlf.lisp", hcr + "(a)\r\n(b)\r\n", 3, "\n(c)", hcr + "(a)\r\n(c)\r\n(b)\r\n"},
      {"last.lisp", h + "(a)\n(b)", 0, "x", h + "x(a)\n(b)"},
      {"smíšený.lisp", h + "(a)\r\n", 0, "x", h + "x(a)\r\n"},
      {"bom.lisp", bom + h + "(defun f () 1)\n", 0, ";", bom + h + ";(defun f () 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = student_file(c.name, c.on_disk);
    ide::CodeEditor& e = editor_of(file);
    EXPECT_FALSE(e.text().contains("varnix-plist")) << "the metadata line is no part of the text";
    type_at(e, c.offset, c.typed);
    ASSERT_TRUE(e.save()) << all_warnings();
    EXPECT_EQ(read_file(q(file)), c.saved);
  }
  // The metadata after a byte-order mark is the file's: it stays in its lecture.
  EXPECT_EQ(editor_of(student_file("bom.lisp", bom + head() + "(f)\n")).metadata().lecture, 3);
  EXPECT_TRUE(warnings.texts.empty()) << all_warnings();
}

TEST_F(StudentWork, AWriteProtectedFileIsNeverReplaced) {
  const QByteArray original = head() + "(defun moje () 1)\n";
  const fs::path locked = student_file("zamčený soubor.lisp", original);
  // No switch to another user here: the editor must show the lock even when the tests run as
  // administrator, who could write the file regardless.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ide::CodeEditor& e = editor_of(locked);
  EXPECT_TRUE(e.isReadOnly());
  EXPECT_TRUE(warned("The file zamčený soubor.lisp is write-protected. It is opened read-only. ")) << all_warnings();
  type_at(e, 0, "x");
  EXPECT_FALSE(e.changed_p());
  window->file_tree_pane()->refresh();
  EXPECT_TRUE(window->file_tree_pane()->item(q(locked))->toolTip(0).contains("read-only"))
      << "the tree shows the lock";

  // Made write-protected by another program while the student edits it.
  const fs::path later = student_file("later.lisp", original);
  ide::CodeEditor& l = editor_of(later);
  type_at(l, 0, ";");
  // The permission goes only after the editor has opened the file as writable and holds a change,
  // so the refusal has to come from the save itself.
  fs::permissions(later, fs::perms::owner_read);
  EXPECT_FALSE(l.save());
  EXPECT_TRUE(warned("Could not save later.lisp. Cannot write " + later.string() +
                     ": the file is write-protected. The text stays in the editor"))
      << all_warnings();
  EXPECT_EQ(read_file(q(later)), original);
  EXPECT_TRUE(l.changed_p());
  EXPECT_EQ(l.text(), ";(defun moje () 1)\n");
  for (const fs::path& p : {locked, later}) fs::permissions(p, fs::perms::owner_all);
}

TEST_F(StudentWork, AFailedSaveSaysWhyAndKeepsTheOldFileAndTheText) {
  const QByteArray original = head() + "(a)\n";
  {
    // The disk is full: the file may not grow.
    const fs::path file = student_file("plný disk.lisp", original);
    ide::CodeEditor& e = editor_of(file);
    type_at(e, 0, ";");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it may be raised again without privileges. The metadata
    // line alone is longer than 16 bytes, so the write is bound to fail.
    small.rlim_cur = 16;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. It is ignored
    // before the limit is set and restored after the limit is lifted, so the write fails with an
    // error code instead.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = e.save();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(warned("Could not save plný disk.lisp. Cannot write " + file.string() + ": File too large. The text stays")) << all_warnings();
    EXPECT_EQ(read_file(q(file)), original);
    EXPECT_TRUE(e.changed_p());
    // The same editor saves again without further typing, which works only if the failed save left
    // it marked as changed.
    ASSERT_TRUE(e.save()) << "saved once there is room";
    EXPECT_EQ(read_file(q(file)), head() + ";(a)\n");
  }
  {
    // The folder is read-only.
    const fs::path file = student_file("složka/úkol.lisp", original);
    ide::CodeEditor& e = editor_of(file);
    type_at(e, 0, "x");
    // Mode 0555: the folder can be listed and entered but takes no new entry. A student who owns
    // the file could still write the file itself, so the failure expected here comes from the
    // folder.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    bool ok = true;
    {
      // The inner block ends the student identity before the permissions are put back, which needs
      // the owner or the administrator. `ok` is declared outside so the result outlives the block.
      AsStudentUser student(file.parent_path());
      ok = e.save();
    }
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(warned("Could not save úkol.lisp. Cannot write " + file.string() + ": Permission denied. The text stays")) << all_warnings();
    EXPECT_EQ(read_file(q(file)), original);
    EXPECT_EQ(e.text(), "x(a)\n");
    // Counts the folder's entries; the single one is úkol.lisp itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
  }
}

TEST_F(StudentWork, AnUnreadableFileOpensReadOnlyAndIsNeverSavedOver) {
  const QByteArray original = head() + "(tajné)\n";
  const fs::path file = student_file("nečitelný.lisp", original);
  // With write permission alone, a program that skips the failed read could still replace the
  // contents. That is the case the byte comparison at the end rules out.
  fs::permissions(file, fs::perms::owner_write);
  {
    AsStudentUser student(file.parent_path());
    ide::CodeEditor& e = editor_of(file);
    EXPECT_TRUE(e.isReadOnly());
    EXPECT_TRUE(warned("Could not read nečitelný.lisp. Cannot read " + file.string() + ": Permission denied. It is opened read-only"))
        << all_warnings();
    type_at(e, 0, "(new)");
    EXPECT_FALSE(e.changed_p());
    // Closing the editor must not write either; the file is compared only after this call.
    e.closing();
  }
  fs::permissions(file, fs::perms::owner_all);
  EXPECT_EQ(read_file(q(file)), original);
}

TEST_F(StudentWork, ClosingWithChangesThatCouldNotBeSavedAsksFirst) {
  const fs::path a = student_file("první/a.lisp", head() + "(a)\n");
  const fs::path b = student_file("druhý.lisp", head() + "(b)\n");
  ide::CodeEditor& ea = editor_of(a);
  type_at(ea, 0, "moje ");
  ide::CodeEditor& eb = editor_of(b);
  type_at(eb, 0, "tvoje ");
  fs::remove_all(a.parent_path());  // the folder vanished: a.lisp cannot be saved

  // Ctrl+Q, and "No": the window stays, the text too.
  QString question;
  // The answer is arranged before the key press, because the question blocks inside the key press
  // until someone answers it. No must be the default button, so that a hasty Enter keeps the text.
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    question = box->text();
    EXPECT_EQ(static_cast<QAbstractButton*>(static_cast<QPushButton*>(box->defaultButton())), box->button(QMessageBox::No));
    box->button(QMessageBox::No)->click();
  });
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(question, "The changes of a.lisp could not be saved. Close anyway and lose them?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->file_panes()->editors().size(), 2u);
  EXPECT_EQ(ea.text(), "moje (a)\n");
  EXPECT_EQ(read_file(q(b)), head() + "tvoje (b)\n") << "what could be saved is saved";

  // Once the folder is back, closing saves and closes without asking.
  fs::create_directories(a.parent_path());
  bool asked = false;
  on_next_modal<QMessageBox>([&](QMessageBox* box) { asked = true; box->button(QMessageBox::Yes)->click(); },
                             nullptr, 300);
  EXPECT_TRUE(window->close());
  // Lets events run a little longer, so that a question coming late would still set `asked` while
  // that variable exists.
  QTest::qWait(350);
  EXPECT_FALSE(asked);
  EXPECT_EQ(read_file(q(a)), head() + "moje (a)\n");
}

TEST_F(StudentWork, AFileChangedByAnotherProgramIsShownAsItIsNowUnlessTheEditorHasChanges) {
  const fs::path kept = student_file("moje.lisp", head() + "(defun moje () 1)\n");
  const fs::path theirs = student_file("cizí.lisp", head() + "(defun cizi () 1)\n");
  ide::CodeEditor& mine = editor_of(kept);
  type_at(mine, 0, ";");
  ide::CodeEditor& other = editor_of(theirs);
  // Offset 7 is just behind "(defun ". The replacement text has the same length, so the position
  // stays valid after the reload.
  other.set_cursor_offset(7);
  // Another program rewrites both files while the student is in another window.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  // The window must really lose activation first, otherwise activating it below would be no change
  // and nothing would be reread.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  for (const fs::path& p : {kept, theirs}) {
    write_file(q(p), head() + "(defun nova () 2)\n");
    // Moves the time clearly ahead, so the rewrite is noticeable even if it falls within the same
    // clock tick as the editor's read.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  }
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(other.text(), "(defun nova () 2)\n") << "an editor without changes shows the file as it is now";
  EXPECT_EQ(other.cursor_offset(), 7);
  EXPECT_FALSE(other.changed_p());
  EXPECT_EQ(mine.text(), ";(defun moje () 1)\n") << "the student's unsaved text is never replaced";
  // The save succeeds, but into another file: the other program's version keeps the name
  // moje.lisp.
  ASSERT_TRUE(mine.save());
  EXPECT_TRUE(warned("File \"moje.lisp\" changed on disk. Saving under new name.")) << all_warnings();
  EXPECT_EQ(read_file(q(kept)), head() + "(defun nova () 2)\n");
  // canonicalFilePath returns an empty string for a file that does not exist, so the path is taken
  // only after the save has created it.
  const QString second = QFileInfo(q(kept.parent_path() / "moje-1.lisp")).canonicalFilePath();
  EXPECT_EQ(read_file(second), head() + ";(defun moje () 1)\n");
  EXPECT_NE(window->file_tree_pane()->item(second), nullptr) << "the student's work is listed under its new name";

  // Evaluate All while the window stays active loads, and shows, the file as it is on disk.
  write_file(q(theirs), head() + "(defun treti () 3)\n");
  fs::last_write_time(theirs, fs::last_write_time(theirs) + std::chrono::seconds(10));
  other.setFocus();
  // The command works on the focused panel, and focus may arrive only after events are processed,
  // so the test waits for it before updating the command states.
  ASSERT_TRUE(wait_until([&] { return window->focused_panel() == &other; }));
  window->update_command_states();
  window->action("Evaluate All Expressions")->trigger();
  EXPECT_EQ(other.text(), "(defun treti () 3)\n");
  // The Lisp reader turns names to upper case, hence "TRETI". Had the file not been loaded,
  // find-symbol would give NIL and fboundp of NIL is NIL as well.
  EXPECT_EQ(lisp_print("(fboundp (find-symbol \"TRETI\" (course-package *current-course*)))"), "T");
}

TEST_F(StudentWork, AnAutosaveNeverOverwritesACopyWithAnOlderTimeThatArrivedMeanwhile) {
  const fs::path file = student_file("úkol.lisp", head() + "(defun ukol () 1)\n");
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  ide::CodeEditor& e = editor_of(file);
  e.set_cursor_offset(0);
  type(e, ";; moje řešení ");
  // If the automatic save had already run, the copy would arrive after it and nothing would be
  // tested.
  ASSERT_TRUE(e.save_timer_active_p()) << "not saved yet";
  // Last week's copy is put back with its own time, as `cp -p` does: older than the editor's read.
  const fs::path copy = file.parent_path().parent_path() / "záloha.lisp";
  write_file(q(copy), head() + "(defun ukol () :zaloha)\n");
  // A week old, against ten minutes for the file it replaces. A check for a newer time alone would
  // miss this copy; a different time has to count as a change.
  fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(24 * 7));
  // execute blocks until cp has finished without running the event loop, so the automatic save
  // cannot slip in halfway through the copy.
  ASSERT_EQ(QProcess::execute("cp", {"-p", q(copy), q(file)}), 0);
  const QByteArray theirs = read_file(q(file));
  e.set_save_interval_ms(100);  // the running automatic save comes now
  ASSERT_TRUE(wait_until([&] { return !e.changed_p(); })) << all_warnings();
  EXPECT_TRUE(warned("File \"úkol.lisp\" changed on disk. Saving under new name.")) << all_warnings();
  EXPECT_EQ(read_file(q(file)), theirs) << "the copied file is untouched, byte for byte";
  const QString second = QFileInfo(q(file.parent_path() / "úkol-1.lisp")).canonicalFilePath();
  EXPECT_EQ(read_file(second), head() + ";; moje řešení (defun ukol () 1)\n");
  // The editor now belongs to the new file, so later saves go there and not to the copy.
  EXPECT_EQ(e.file(), second);
  EXPECT_NE(window->file_tree_pane()->item(second), nullptr) << "the student's work is listed under its new name";
}

TEST_F(StudentWork, AFileReachedThroughASymbolicLinkIsOneEditorAndTheLinkStays) {
  const fs::path real = student_file("skutečný soubor.lisp", head() + "(a)\n");
  const fs::path link = real.parent_path() / "odkaz na soubor.lisp";
  // The target is a bare file name, which is resolved from the link's own folder.
  fs::create_symlink(real.filename(), link);
  ide::CodeEditor& through_link = editor_of(link);
  ide::CodeEditor& direct = editor_of(real);
  EXPECT_EQ(&through_link, &direct) << "the same file is open once";
  EXPECT_EQ(window->file_panes()->editors().size(), 1u);
  type_at(direct, 0, ";");
  ASSERT_TRUE(direct.save());
  // Renaming a finished temporary file over the link would turn it into an ordinary file; the save
  // has to write to the link's target instead.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(q(link)), head() + ";(a)\n");
  // A save through the link itself (as the course layer may be asked) writes the file it names.
  embedded::eval_text("(course-save-source-file nil " + lisp_quote(link.string()) + " \"(b)\" (make-file-metadata))",
                      "MODEL");
  EXPECT_TRUE(fs::is_symlink(link));
  // The text "(b)" had no final line break, so the file has none either; only the metadata line
  // before it ends in one.
  EXPECT_TRUE(read_file(q(real)).endsWith("|#\n(b)"));
}

TEST_F(StudentWork, EvaluateAllNeverRunsAnOlderFileThanTheEditorShows) {
  const fs::path file = student_file("starý.lisp", head() + "(defun verze () 1)\n");
  ide::CodeEditor& e = editor_of(file);
  type_at(e, 0, "(defun nova-verze () 2)\n");
  fs::permissions(file, fs::perms::owner_read);  // the save fails
  e.setFocus();
  ASSERT_TRUE(wait_until([&] { return window->focused_panel() == &e; }));
  // Tried twice, so that the first refusal does not let the second attempt through to the old
  // file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    window->update_command_states();
    window->action("Evaluate All Expressions")->trigger();
    EXPECT_TRUE(window->listener()->toPlainText().endsWith(
        "The file starý.lisp could not be saved, so it is not evaluated. \n\n> "))
        << window->listener()->toPlainText().toStdString();
  }
  EXPECT_EQ(lisp_print("(fboundp (find-symbol \"VERZE\" (course-package *current-course*)))"), "NIL")
      << "the old text on disk was not loaded";
  fs::permissions(file, fs::perms::owner_all);
}

TEST_F(StudentWork, ATerminationRequestSavesTheEditorsAsExitDoes) {
  const fs::path file = student_file("odhlášení.lisp", head() + "(a)\n");
  ide::CodeEditor& e = editor_of(file);
  // Must come before the raise below, since an unhandled SIGTERM would end the test process.
  ide::close_on_termination(window.get());
  type_at(e, 0, "(typed just now) ");
  ASSERT_TRUE(e.save_timer_active_p()) << "not saved yet";
  ASSERT_EQ(::raise(SIGTERM), 0);  // the session logs out
  // The window closes from the event loop, not inside raise, so the test waits. The text was still
  // unsaved a moment before, so what is on disk must come from the closing.
  ASSERT_TRUE(wait_until([&] { return !window->isVisible(); }));
  EXPECT_EQ(read_file(q(file)), head() + "(typed just now) (a)\n");
}

TEST_F(StudentWork, ASaveUnderANewNameNeverTakesTheFileOfAnotherEditor) {
  const fs::path first = student_file("seznam.lisp", head() + "(a)\n");
  const fs::path held = student_file("seznam-1.lisp", head() + "(held)\n");
  ide::CodeEditor& other = editor_of(held);
  type_at(other, 0, ";");
  // The name seznam-1.lisp is now free on disk but still belongs to an open editor. Looking only
  // at the disk, a save under a new name would choose it.
  fs::remove(held);  // deleted on disk, still open with the student's text
  ide::CodeEditor& e = editor_of(first);
  write_file(q(first), head() + "(theirs)\n");
  // The changed time makes the save below look for a new name: seznam-1.lisp is held by the other
  // editor, so seznam-2.lisp is next.
  fs::last_write_time(first, fs::last_write_time(first) + std::chrono::seconds(5));
  type_at(e, 0, "mine ");
  ASSERT_TRUE(e.save());
  EXPECT_EQ(QFileInfo(e.file()).fileName(), "seznam-2.lisp");
  EXPECT_EQ(read_file(e.file()), head() + "mine (a)\n");
  // Creates the deleted file again under its own name, with the text that only its editor still
  // had.
  ASSERT_TRUE(other.save());
  EXPECT_EQ(read_file(q(held)), head() + ";(held)\n") << "each editor keeps a file of its own";
}

}  // namespace
