// The main window's commands with real widgets offscreen: enabling rules and titles of the menu
// items, the toolbar and its stored states, the customisation dialog, focus, the inspected
// symbol, Undefine's confirmation and the visited-file history.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolBar>

#include "editor_support.h"
#include "listener_support.h"
#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/toolbar_dialog.h"
#include "embedded/boundary.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"

namespace {

using ide::IdeInterface;
using namespace ide_testing;

// Plays the side panel's part in Undefine and in showing the elements of a symbol. A test sets
// titles to decide what Undefine has to work on, then reads undefined and symbol to see what the
// window asked for.
struct FakeElements : ide::ElementCommands {
  QStringList titles;
  int undefined = 0;
  QString symbol;
  QStringList elements_to_undefine() override { return titles; }
  // Only counts the call and leaves titles as it is, so one test can go through the confirmation
  // several times with the same elements.
  void undefine() override { ++undefined; }
  void set_elements_for_symbol(const QString& s) override { symbol = s; }
};

// The windows are locals of the test bodies and hold on to the backend and the elements, so those
// are members here and outlive them. Each test gets a fresh fixture, with empty counters and its
// own directory.
class IdeCommandsTest : public ::testing::Test {
 protected:
  // The preferences file is shared by all tests, so it is emptied before a window can read it.
  // Without this, a toolbar stored by one test would change what the next one finds.
  IdeCommandsTest() {
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
  }
  // Writes a file whose first line is metadata for lecture 1, followed by the body. The canonical
  // path is returned because tests compare it as a plain string with paths the window reports, and
  // the temporary directory may be reached through a symbolic link.
  QString file(const QString& name, const QByteArray& body = "(a)\n") {
    return QFileInfo(write_file(dir.filePath(name), "#| varnix-plist: (:LECTURE 1) |#\n" + body)).canonicalFilePath();
  }
  // The fake elements are attached before any command state is asked for. The window is not shown
  // yet; tests that depend on focus call show() first.
  std::unique_ptr<IdeInterface> window(std::optional<QString> f = std::nullopt) {
    auto w = std::make_unique<IdeInterface>(backend, ide::CourseSummary{"CL-USER", 1, "One"}, f);
    w->set_element_commands(&elements);
    return w;
  }
  // Keyboard focus needs an active window, so this waits for activation and then for the window's
  // own shown state. A failed ASSERT here leaves only this helper, not the test that called it.
  static void show(IdeInterface& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(wait_until([&] { return w.shown_p(); }));
  }
  // Recomputes the states first, so the answer fits the present focus and file and not an earlier
  // moment. An unknown name is reported as a failure and counts as disabled; EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  static bool enabled(IdeInterface& w, const QString& name) {
    w.update_command_states();
    QAction* a = w.action(name);
    EXPECT_NE(a, nullptr) << name.toStdString();
    return a && a->isEnabled();
  }
  QTemporaryDir dir;
  RecordingBackend backend;
  FakeElements elements;
  Warnings warnings;
};

TEST_F(IdeCommandsTest, MenusInTheirOrderWithTheirAccelerators) {
  auto w = window();
  QStringList titles;
  for (QAction* a : w->menuBar()->actions()) titles << a->text();
  // The window menu, which this platform's toolkit does not keep, has its place in the menu bar.
  EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Code", "Window", "Help"}));
  QStringList code;
  // Separators are written as "-", so the comparison also fixes where the groups of the menu begin
  // and end.
  for (QAction* a : w->menu("Code")->actions()) code << (a->isSeparator() ? "-" : IdeInterface::action_title(a));
  EXPECT_EQ(code, (QStringList{"Evaluate Expression", "Evaluate All Expressions", "Load Required Files", "-", "Trace",
                               "Untrace", "Find Source", "-", "Undefine", "-", "Previous Expression", "Next Expression"}));
  // The ellipsis here is the single character U+2026, while "File Attributes..." is spelt with
  // three dots. Lookup by name needs the exact form of each.
  EXPECT_EQ(IdeInterface::action_title(w->action(QString::fromUtf8("Find & Replace\u2026"))),
            QString::fromUtf8("Find & Replace\u2026"));
#ifndef Q_OS_MACOS
  const std::vector<std::pair<const char*, const char*>> keys = {
      {"Exit", "Ctrl+Q"}, {"Evaluate Expression", "Ctrl+Return"}, {"Evaluate All Expressions", "Ctrl+Shift+Return"},
      {"Previous File", "Alt+Left"}, {"Next File", "Alt+Right"}, {"Hide Left Pane", "Ctrl+L"},
      {"Hide Right Pane", "Ctrl+R"}, {"Set Focus To Editor", "Ctrl+1"}, {"Set Focus To Listener", "Ctrl+2"},
      {"Find Source", "F12"}, {"Previous Expression", "Ctrl+Up"}, {"Next Expression", "Ctrl+Down"},
      {"Find Next", "Ctrl+G"}, {"Find & Replace Next", "Ctrl+Shift+G"}, {"Minimize", "Ctrl+M"}};
  for (const auto& [item, key] : keys)
    EXPECT_EQ(w->action(item)->shortcut(), QKeySequence(key)) << item;
  EXPECT_TRUE(w->action("Hide Toolbar")->shortcut().isEmpty());
#endif
}

TEST_F(IdeCommandsTest, EnablingRulesFollowTheFocusedEditorAndItsFile) {
  // The backend looks these reasons up by bare file name, so they can be set before strange.lisp
  // is written and whatever its directory is.
  backend.cannot_compile["strange.lisp"] = model::CannotCompileReason::Language;
  backend.read_only["strange.lisp"] = model::ReadOnlyReason::System;
  auto w = window();
  show(*w);
  // No file is open yet, so everything that needs an editor is off. EVALUATE is the toolbar's
  // button and has to follow the same rule as the menu item.
  EXPECT_FALSE(enabled(*w, "File Attributes..."));
  EXPECT_FALSE(enabled(*w, "Set Focus To Editor"));
  EXPECT_FALSE(enabled(*w, "Evaluate Expression"));
  EXPECT_FALSE(enabled(*w, "Evaluate All Expressions"));
  EXPECT_FALSE(enabled(*w, "EVALUATE"));

  ide::CodeEditor* e = w->open_file(file("a.lisp"));
  e->setFocus();
  // Focus changes are delivered through the event loop, so the panel is waited for; asking for
  // states straight after setFocus() could still see the old panel.
  ASSERT_TRUE(wait_until([&] { return w->focused_panel() == e; }));
  EXPECT_TRUE(enabled(*w, "Evaluate Expression"));
  EXPECT_TRUE(enabled(*w, "EVALUATE"));
  EXPECT_TRUE(enabled(*w, "Evaluate All Expressions"));
  EXPECT_TRUE(enabled(*w, "LOAD-FILES"));
  // File Attributes... has the window's own dialog: enabled with an editor, no reason shown.
  EXPECT_TRUE(enabled(*w, "File Attributes..."));
  EXPECT_FALSE(w->action("File Attributes...")->toolTip().contains("not part of this build"));
  EXPECT_TRUE(enabled(*w, QString::fromUtf8("Find & Replace\u2026")));
  EXPECT_FALSE(w->focus_timer_running_p()) << "no poll while an editor has the focus";

  // With the listener focused, only the whole-file commands stay.
  w->listener()->setFocus();
  ASSERT_TRUE(wait_until([&] { return w->focused_panel() == w->listener(); }));
  EXPECT_FALSE(enabled(*w, "Evaluate Expression"));
  EXPECT_TRUE(enabled(*w, "Evaluate All Expressions"));
  EXPECT_FALSE(enabled(*w, "Set Focus To Listener"));
  EXPECT_TRUE(w->focus_timer_running_p()) << "the side panels are polled";

  // A file that cannot be evaluated and is read-only.
  ide::CodeEditor* s = w->open_file(file("strange.lisp"));
  s->setFocus();
  ASSERT_TRUE(wait_until([&] { return w->focused_panel() == s; }));
  EXPECT_FALSE(enabled(*w, "Evaluate Expression"));
  EXPECT_FALSE(enabled(*w, "Evaluate All Expressions"));
  EXPECT_FALSE(enabled(*w, "Load Required Files"));
  // Searching leaves the text alone and stays possible in a read-only file; replacing does not.
  EXPECT_TRUE(enabled(*w, QString::fromUtf8("Find\u2026")));
  EXPECT_FALSE(enabled(*w, QString::fromUtf8("Find & Replace\u2026")));
}

TEST_F(IdeCommandsTest, EvaluateCommandsReachTheListener) {
  auto w = window();
  show(*w);
  ide::CodeEditor* e = w->open_file(file("a.lisp", "(* 6 7)\n"));
  e->setFocus();
  ASSERT_TRUE(wait_until([&] { return w->focused_panel() == e; }));
  // Offsets count from the body, without the metadata line: 2 lies inside "(* 6 7)", just after
  // the asterisk.
  e->set_cursor_offset(2);
  w->action("Evaluate Expression")->trigger();
  // The backend records the call and then really evaluates the text, so both the single request
  // and the printed 42 can be checked as soon as trigger() returns.
  ASSERT_EQ(backend.evaluations.size(), 1u);
  EXPECT_TRUE(w->listener()->toPlainText().contains("42")) << w->listener()->toPlainText().toStdString();
  w->action("Load Required Files")->trigger();
  EXPECT_EQ(backend.loads_required, 1);
}

TEST_F(IdeCommandsTest, ToggleTitlesFollowThePanels) {
  auto w = window();
  show(*w);
  QAction* left = w->action("Hide Left Pane");
  left->trigger();
  EXPECT_FALSE(w->file_tree_visible_p());
  w->update_command_states();
  EXPECT_EQ(left->text(), "Show Left Pane");
  left->trigger();
  EXPECT_TRUE(w->file_tree_visible_p());
  EXPECT_EQ(left->text(), "Hide Left Pane");
  w->action("Hide Right Pane")->trigger();
  // The item is still found under its first name after its title has changed to "Show Right Pane":
  // action() goes by a fixed name, not by the text on display.
  EXPECT_EQ(w->action("Hide Right Pane")->text(), "Show Right Pane");
  w->action("Hide Toolbar")->trigger();
  EXPECT_FALSE(w->toolbar_visible_p());
  EXPECT_EQ(w->action("Hide Toolbar")->text(), "Show Toolbar");
  // With the toolbar hidden there is nothing to customise, so the item is off.
  EXPECT_FALSE(w->action(QString::fromUtf8("Customize Toolbar\u2026"))->isEnabled());
}

TEST_F(IdeCommandsTest, UndefineTitleAndConfirmation) {
  auto w = window();
  show(*w);
  EXPECT_FALSE(enabled(*w, "Undefine"));
  EXPECT_EQ(w->action("Undefine")->text(), "Undefine");

  elements.titles = {"function SQUARE"};
  EXPECT_TRUE(enabled(*w, "Undefine"));
  EXPECT_EQ(IdeInterface::action_title(w->action("Undefine")), "Undefine function SQUARE");
  // No timer waits here to answer a question, so a box appearing for a single element would block
  // the test.
  w->undefine_callback();
  EXPECT_EQ(elements.undefined, 1) << "one element is undefined without asking";

  QStringList twelve;
  for (int i = 1; i <= 12; ++i) twelve << QString("F%1").arg(i);
  // Ten names are listed and the rest counted: 12 - 10 gives "2 more".
  EXPECT_EQ(ide::ide_interface_undefine_question(twelve),
            "Really undefine F1, F2, F3, F4, F5, F6, F7, F8, F9, F10 and 2 more?");
  EXPECT_EQ(ide::ide_interface_undefine_question({"A", "B"}), "Really undefine A, B?");
  elements.titles = twelve;
  w->update_command_states();
  // With several elements the title names none of them and ends in an ellipsis, since a question
  // will follow.
  EXPECT_EQ(w->action("Undefine")->text(), QString::fromUtf8("Undefine\u2026"));

  // The question comes in a box whose default is No; pressing Return there undefines nothing,
  // pressing Yes undefines.
  for (bool yes : {false, true}) {
    QString seen;
    QMessageBox* default_no = nullptr;
    // The box runs its own event loop inside undefine_callback(), so the answer must be scheduled
    // beforehand. The lambda may capture locals by reference because the callback returns only
    // once the box is closed.
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = box->text();
      // The pointer serves only as a flag that No was the default; it is not to be dereferenced
      // after the box has closed.
      if (box->defaultButton() == box->button(QMessageBox::No)) default_no = box;
      if (yes) box->button(QMessageBox::Yes)->click();
      else QTest::keyClick(box, Qt::Key_Return);
    });
    // The counter carries over from the single undefine above: it stays 1 in the round answered No
    // and becomes 2 in the round answered Yes.
    const int before = elements.undefined;
    w->undefine_callback();
    EXPECT_EQ(seen, ide::ide_interface_undefine_question(twelve));
    EXPECT_NE(default_no, nullptr);
    EXPECT_EQ(elements.undefined, before + (yes ? 1 : 0));
  }
}

TEST_F(IdeCommandsTest, ToolbarStatesAreFilteredStoredAndRestored) {
  using shell::read_lisp_data;
  const shell::LispData defaults = read_lisp_data(prefs::ide_interface_default_toolbar_states);
  // Filtering must leave the defaults untouched, which also shows that each default item is a
  // known one.
  EXPECT_EQ(ide::ide_interface_toolbar_states(defaults), defaults);
  EXPECT_EQ(ide::toolbar_state_items(ide::ide_interface_toolbar_states(
                read_lisp_data("(:ITEMS (EVALUATE NO-SUCH-BUTTON :SPACE TRACE \"str\"))"))),
            (QStringList{"EVALUATE", ":SPACE", "TRACE"}));
  // Data that is not a list of states at all is replaced by the defaults as a whole, not filtered
  // to an empty toolbar.
  EXPECT_EQ(ide::ide_interface_toolbar_states(read_lisp_data("12")), defaults);

  {
    // This window is closed and destroyed at the end of the block, so the second one can learn the
    // new toolbar only from the stored preferences.
    auto w = window();
    QStringList names;
    for (QAction* a : w->toolbar()->actions()) names << (a->isSeparator() ? ":SPACE" : a->objectName());
    EXPECT_EQ(names, ide::toolbar_state_items(defaults));
    EXPECT_EQ(w->action("EVALUATE")->toolTip(), "Evaluate the current expression");
    EXPECT_EQ(w->action("TOGGLE-LEI")->text(), "Lisp Image");
    // The customisation dialog: remove TRACE, move FIND-SOURCE first, add a gap after it.
    ide::ToolbarCustomizeDialog dialog(ide::toolbar_state_items(w->toolbar_states()));
    // Rows of the shown list run parallel to the item names, so an index in one selects the same
    // entry in the other.
    dialog.shown_list()->setCurrentRow(ide::toolbar_state_items(w->toolbar_states()).indexOf("TRACE"));
    dialog.remove_selected();
    EXPECT_TRUE(dialog.available().contains("TRACE"));
    // Taken after TRACE is gone, as the removal may shift the rows. Moving up fs times brings the
    // item to row 0, which works because the selection travels with the moved item; the gap then
    // goes in below it, at row 1.
    const int fs = dialog.items().indexOf("FIND-SOURCE");
    dialog.shown_list()->setCurrentRow(fs);
    for (int i = 0; i < fs; ++i) dialog.move_selected(-1);
    dialog.add_space();
    EXPECT_EQ(dialog.items().mid(0, 3), (QStringList{"FIND-SOURCE", ":SPACE", "EVALUATE"}));
    w->apply_toolbar_states(ide::toolbar_states_of(dialog.items()));
    w->close();
  }
  // Forty characters reach through "FIND-SOURCE :SPACE EVALUATE" and three letters into the next
  // item, enough to show the new order without tying the test to the rest of the list.
  EXPECT_EQ(prefs::ide_interface_toolbar_states().print().substr(0, 40),
            std::string("(:ITEMS (FIND-SOURCE :SPACE EVALUATE EVALUATE-ALL LOAD-FILES").substr(0, 40));
  auto again = window();
  QStringList names;
  for (QAction* a : again->toolbar()->actions()) names << (a->isSeparator() ? ":SPACE" : a->objectName());
  EXPECT_EQ(names.mid(0, 3), (QStringList{"FIND-SOURCE", ":SPACE", "EVALUATE"}));
  EXPECT_FALSE(names.contains("TRACE"));
}

TEST_F(IdeCommandsTest, VisitedHistorySkipsDeletedFiles) {
  const QString a = file("a.lisp"), b = file("b.lisp"), c = file("c.lisp"), d = file("d.lisp");
  auto w = window();
  show(*w);
  w->open_file(a);
  w->open_file(b);
  w->open_file(b);  // the same node twice in a row is recorded once
  w->open_file(c);
  EXPECT_EQ(w->visited_node(), c);
  // The past is kept newest first, so b, the node left last, stands in front.
  EXPECT_EQ(w->visited_past(), (std::deque<QString>{b, a}));
  EXPECT_FALSE(enabled(*w, "Next File"));
  EXPECT_TRUE(enabled(*w, "HISTORY-BACK"));

  // Going back makes b present and puts c into the future; going forth undoes exactly that,
  // leaving the past as b, a again.
  w->history_back();
  EXPECT_EQ(w->current_editor()->file(), b);
  EXPECT_EQ(w->visited_future(), (std::deque<QString>{c}));
  EXPECT_TRUE(enabled(*w, "Next File"));
  w->history_forth();
  EXPECT_EQ(w->current_editor()->file(), c);

  // b is deleted: going back skips it and shows a.
  ASSERT_TRUE(QFile::remove(b));
  w->history_back();
  EXPECT_EQ(w->visited_node(), a);
  EXPECT_EQ(w->current_editor()->file(), a);
  EXPECT_TRUE(w->visited_past().empty());
  // Only c, the node that was left, enters the future; the deleted b is dropped from the history
  // altogether.
  EXPECT_EQ(w->visited_future(), (std::deque<QString>{c}));

  // A new visit empties the future; when nothing older exists, the present node stays.
  w->open_file(d);
  EXPECT_TRUE(w->visited_future().empty());
  ASSERT_TRUE(QFile::remove(a));
  // The past holds just a, which no longer exists, so the search runs out and d remains.
  w->history_back();
  EXPECT_EQ(w->visited_node(), d);
  EXPECT_EQ(w->current_editor()->file(), d);
  EXPECT_TRUE(w->visited_past().empty()) << "the skipped entries are gone";
}

TEST_F(IdeCommandsTest, TheHelperLineShowsTheSyntaxOfTheOperatorTyped) {
  // The key is in upper case because the symbol typed as "car" is looked up as CAR.
  backend.syntax["CAR"] = "(car list)";
  auto w = window();
  show(*w);
  ide::CodeEditor* e = w->open_file(file("s.lisp", ""));
  e->setFocus();
  // The space ends the operator's name.
  QTest::keyClicks(e, "(car ");
  ASSERT_TRUE(wait_until([&] { return w->helper()->message() == "Syntax of CAR is (car list)"; }));
  EXPECT_EQ(elements.symbol, "CAR");
  // A symbol without syntax leaves the message as it was but still sets the panel's elements.
  QTest::keyClicks(e, "(cdr ");
  // The wait is on the element symbol, since the helper's message is expected not to change and so
  // could not tell when the new operator was noticed.
  ASSERT_TRUE(wait_until([&] { return elements.symbol == "CDR"; }));
  EXPECT_EQ(w->helper()->message(), "Syntax of CAR is (car list)");
}

TEST_F(IdeCommandsTest, EditorsAreSavedBeforeEvaluationInTheListenerAndOnClosing) {
  auto w = window();
  show(*w);
  const QString a = file("a.lisp", "(x)\n");
  ide::CodeEditor* e = w->open_file(a);
  QTest::keyClicks(e, "1");
  // Makes sure there is an unsaved edit, as otherwise the file would match without any saving.
  ASSERT_TRUE(e->changed_p());
  // The evaluation typed into the listener reads the file from disk: the edit is already there.
  ide_testing::type_and_enter(*w->listener(),
                              "(with-open-file (s \"" + a +
                                  "\") (let ((text (make-string (file-length s)))) (read-sequence text s) "
                                  "(and (search \"1(x)\" text) :saved)))");
  // The form returns :saved only if the file on disk already contains "1(x)". The result is
  // printed in upper case on a line of its own, so the echo of the typed ":saved" cannot satisfy
  // the check.
  EXPECT_TRUE(w->listener()->toPlainText().contains("\n:SAVED\n")) << w->listener()->toPlainText().toStdString();
  EXPECT_FALSE(e->changed_p());
  QTest::keyClicks(e, "2");
  w->close();
  // The cursor stayed behind the 1, so the second key gives "12(x)". The file is read directly
  // after close(), which therefore has to save before it returns.
  EXPECT_TRUE(read_file(a).endsWith("\n12(x)\n")) << read_file(a).toStdString();
}

}  // namespace

namespace {

TEST_F(IdeCommandsTest, FileAttributesWarnThenSetTheMetadataSwitchTheListenerAndSave) {
  auto w = window();
  show(*w);
  const QString a = file("a.lisp", "(x)\n");
  ide::CodeEditor* e = w->open_file(a);
  QString shown_question;
  // Starts as System so that the None expected below can only have come from the dialog function.
  model::ReadOnlyReason read_only_reason = model::ReadOnlyReason::System;
  // Takes the place of the real dialog: it receives the file, its metadata and its read-only
  // reason, and the metadata it returns is what the editor takes over.
  w->set_file_attributes_dialog([&](const QString& f, const model::FileMetadata& md, model::ReadOnlyReason read_only) {
    EXPECT_EQ(f, a);
    EXPECT_EQ(md.lecture, 1);
    read_only_reason = read_only;
    model::FileMetadata changed = md;
    // Built anew and not edited from md, so just the lecture and the language are given; the saved
    // line accordingly has those two keys.
    changed = model::make_file_metadata({.lecture = 2, .language_name = "Other"});
    return std::optional<model::FileMetadata>(changed);
  });
  // Scheduled before the trigger because the warning is modal and comes ahead of the dialog;
  // trigger() would not return until someone closed it.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown_question = box->text();
    box->accept();
  });
  w->action("File Attributes...")->trigger();
  EXPECT_EQ(shown_question, "Editing file attributes may have unexpected consequences.");
  EXPECT_EQ(read_only_reason, model::ReadOnlyReason::None);
  EXPECT_EQ(e->metadata().language_name, "Other");
  EXPECT_EQ(w->listener()->editor_language_name(), "Other");
  ASSERT_TRUE(wait_until([&] { return read_file(a).startsWith("#| varnix-plist: (:LECTURE 2 :LANGUAGE \"Other\") |#\n"); }))
      << read_file(a).toStdString();
  EXPECT_TRUE(read_file(a).endsWith("\n(x)\n"));
}

TEST_F(IdeCommandsTest, FindSourceOpensTheFileAndSelectsTheDefinition) {
  const QString a = file("a.lisp", "(+ 1 2)\n(defun g () 2)\n");
  auto w = window();
  show(*w);
  ide::CodeEditor* e = w->open_file(a);
  // "(+ 1 2)" and its newline take 8 characters, so offset 10 falls inside the defun.
  e->set_cursor_offset(10);
  // It is the first evaluation, so the backend files its interval, starting at 8, under the name
  // def1.
  ASSERT_EQ(e->handle_eval_current_expression(), model::EvalOutcome::Completed);
  // Puts another file in front, so that finding the source also has to bring the first editor
  // back.
  w->open_file(file("b.lisp"));
  e->set_cursor_offset(0);
  // The eight characters and the newline push the defun from 8 to at least 17. The recorded
  // interval is now out of date, and the selection must still cover the whole form.
  QTest::keyClicks(e, ";; above");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_FALSE(w->file_panes()->find_source(dir.filePath("a.txt"), "def1")) << "only Lisp files are sources";
  ASSERT_TRUE(w->file_panes()->find_source(a, "def1"));
  EXPECT_EQ(w->current_editor(), e);
  EXPECT_EQ(e->selectedText(), "(defun g () 2)");
}

}  // namespace
