// The main window on the sample course driven from the keyboard and its menus, as a student does:
// key chords open menus and never type into a file, the commands act only on the file on screen,
// and leaving a menu with Escape keeps what the language-elements panel's commands act on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "course_window_support.h"
#include "editor_support.h"
#include "ide/code_editor.h"
#include "ide/elements_browser.h"
#include "ide/file_header.h"
#include "ide/helper_line.h"
#include "ide/file_tree.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"
#include "ide/window_commands.h"

using namespace courses_test;
using ide_testing::wait_until;
namespace fs = std::filesystem;

namespace {

// Opens the sample course window, sends it synthetic key presses and mouse clicks, and checks
// focus, text and the enabled state of commands. The tests start from open_active, because focus
// and shortcuts depend on the window being active. Student files come from student_file, nodes are
// chosen with click_node, and escape_back or reactivate restores the state after a menu so that
// the next key starts from a known pane. Qt delivers many effects through the event loop, so
// results that should appear are awaited with wait_until, while results that must not appear get a
// fixed wait.
class WindowKeyboard : public ide_testing::CourseWindowTest {
 protected:
  // A reference has to be returned, so a failed activation is recorded with EXPECT and the test
  // runs on; ASSERT works only in functions that return void.
  ide::IdeInterface& open_active() {
    ide::IdeInterface& w = open();
    w.resize(1300, 800);
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }
  // The path comes from Lisp for *current-course*, so a course must be current before this is
  // called. The metadata line names the course and its year, which is what makes the file the
  // student's own and editable rather than foreign and read-only.
  fs::path student_file(const std::string& name, const std::string& body) {
    const fs::path p =
        lisp("(namestring (course-student-local-path *current-course* " + lisp_quote(name) + "))").to_utf8();
    fs::create_directories(p.parent_path());
    write_file(p, "#| varnix-plist: (:YEAR " + std::to_string(year) + " :COURSE \"VX1\" :LECTURE 3) |#\n" + body);
    return p;
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  void click_node(const QString& node) {
    ide::FileTreeViewInterface& tree = *window->file_tree_pane();
    QTreeWidgetItem* item = tree.item(node);
    ASSERT_NE(item, nullptr) << node.toStdString();
    // The item's rectangle is in viewport coordinates, so an item scrolled out of sight would give
    // a point outside the viewport and the click would miss it.
    tree.tree()->scrollToItem(item);
    QTest::mouseClick(tree.tree()->viewport(), Qt::LeftButton, {}, tree.tree()->visualItemRect(item).center());
  }
  // The offscreen platform does not hand the activation back after a popup, as a desktop does.
  static void reactivate(QWidget& w) {
    // The pause lets the closing popup finish, so that the check below sees whether the activation
    // has already come back by itself.
    QTest::qWait(100);
    if (w.isActiveWindow()) return;
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  bool enabled(const QString& item) {
    // The states are recomputed here, so the answer fits the present focus and file without
    // waiting for a timer or an opening menu. An unknown item is recorded as a failure and counts
    // as disabled.
    window->update_command_states();
    QAction* a = window->action(item);
    EXPECT_NE(a, nullptr) << item.toStdString();
    return a && a->isEnabled();
  }
  // Alt and a letter, then Escape out of whatever it opened, back to the pane that had the focus.
  static void chord_then_escape(QWidget* pane, Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(pane, key, mods);
    // A menu opened by the chord has to be on screen before escape_back looks for the active
    // popup.
    QCoreApplication::processEvents();
    escape_back(pane);
  }
  static void escape_back(QWidget* pane) {
    // Up to two Escapes are sent, one for the open menu and one for the menu bar that may keep the
    // focus after it. The loop ends as soon as the pane has the focus, so a chord that opened
    // nothing sends no Escape into the pane.
    for (int i = 0; i < 2 && QApplication::focusWidget() != pane; ++i) {
      QWidget* at = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
      if (!at) break;
      QTest::keyClick(at, Qt::Key_Escape);
      QCoreApplication::processEvents();
    }
    // The offscreen platform does not hand the activation back after a popup, as a desktop does.
    if (!QApplication::focusWidget()) {
      pane->window()->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(pane->window()));
      // The focus is requested after the activation, because a widget in an inactive window does
      // not become the application's focus widget.
      pane->setFocus();
    }
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == pane; }, 2000));
  }
};

// Every chord a student may press by mistake or on purpose; the letters of the menus first.
const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> kChords = {
    {Qt::Key_F, Qt::AltModifier}, {Qt::Key_E, Qt::AltModifier},   {Qt::Key_V, Qt::AltModifier},
    {Qt::Key_C, Qt::AltModifier}, {Qt::Key_W, Qt::AltModifier},   {Qt::Key_H, Qt::AltModifier},
    {Qt::Key_Q, Qt::AltModifier}, {Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier},
    {Qt::Key_K, Qt::MetaModifier}, {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_7, Qt::AltModifier},
};

TEST_F(WindowKeyboard, AltAndAMenusLetterOpensTheMenu) {
  ide::IdeInterface& w = open_active();
  ide::CodeEditor* e = w.open_file(q(student_file("klávesy.lisp", "(defun moje (x) x)\n")));
  ASSERT_NE(e, nullptr);
  e->setFocus();
  // The chord is sent only once the editor really holds the focus, as escape_back later waits for
  // exactly this state.
  ASSERT_TRUE(wait_until([&] { return e->hasFocus(); }));
  const std::vector<std::pair<Qt::Key, ide::MenuId>> menus = {
      {Qt::Key_F, ide::MenuId::File}, {Qt::Key_E, ide::MenuId::Edit},   {Qt::Key_V, ide::MenuId::View},
      {Qt::Key_C, ide::MenuId::Code}, {Qt::Key_W, ide::MenuId::Window}, {Qt::Key_H, ide::MenuId::Help}};
  for (const auto& [key, id] : menus) {
    SCOPED_TRACE(w.menu(id)->title().toStdString());
    QTest::keyClick(e, key, Qt::AltModifier);
    // The id is copied into the lambda under its own name because C++17 does not let a lambda
    // capture a structured binding directly.
    EXPECT_TRUE(wait_until([&, id = id] { return QApplication::activePopupWidget() == w.menu(id); }, 2000))
        << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : "none")
        << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Closing the menu is part of the loop: the next letter must start from the editor and not be
    // taken as a choice inside an open menu.
    escape_back(e);
  }
}

TEST_F(WindowKeyboard, NoChordTypesIntoTheEditorTheFileOrTheListener) {
  ide::IdeInterface& w = open_active();
  const std::string body = "(defun moje (x)\n  (list x 'žluťoučký))\n";
  const fs::path file = student_file("akordy.lisp", body);
  // The bytes are taken before the editor opens the file, metadata line included, so the
  // comparison after the save covers that line and the accented letters too.
  const QByteArray on_disk = ide_testing::read_file(q(file));
  ide::CodeEditor* e = w.open_file(q(file));
  ASSERT_NE(e, nullptr);
  e->setFocus();
  ASSERT_TRUE(wait_until([&] { return e->hasFocus(); }));
  const QString text = e->text();
  for (const auto& [key, mods] : kChords) {
    SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
    // The editor's text starts at the defun, without the metadata line: in "(defun moje" the name
    // begins at column 7 and its four letters end before column 11.
    e->setSelection(0, 7, 0, 11);  // "moje": a chord must not replace a selection either
    chord_then_escape(e, key, mods);
    EXPECT_EQ(e->text(), text);
    // The text could be equal again after an edit that was taken back, so the changed flag is
    // checked as well.
    EXPECT_FALSE(e->changed_p());
  }
  // Plain typing still types, and Ctrl+Z still undoes: the editor's own commands still work.
  e->setFocus();
  e->setCursorPosition(2, 0);
  QTest::keyClicks(e, "x");
  EXPECT_EQ(e->text(), text + "x");
  QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e->text(), text);
  ASSERT_TRUE(e->save());
  EXPECT_EQ(ide_testing::read_file(q(file)), on_disk);

  ide::ListenerEditor* l = w.listener();
  ASSERT_NE(l, nullptr);
  l->setFocus();
  ASSERT_TRUE(wait_until([&] { return l->hasFocus(); }));
  // The form is typed before the snapshot, so the comparison also covers input at the prompt that
  // a chord could alter.
  ide_testing::type(*l, "(list 1)");
  const QString transcript = l->toPlainText();
  for (const auto& [key, mods] : kChords) {
    SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
    chord_then_escape(l, key, mods);
    EXPECT_EQ(l->toPlainText(), transcript);
  }
}

TEST_F(WindowKeyboard, WithADocumentOrAFolderShownNoEditorCommandIsEnabled) {
  const fs::path file = student_file("homework3.lisp", "(print 'jednou)\n");
  ide::IdeInterface& w = open_active();
  click_node(q(file));
  ide::CodeEditor* e = w.current_editor();
  ASSERT_NE(e, nullptr);
  e->setFocus();
  ASSERT_TRUE(wait_until([&] { return w.focused_panel() == e; }));
  const QStringList editor_items = {"Evaluate Expression", "Evaluate All Expressions", "Load Required Files",
                                    "File Attributes...", "Find\u2026", "Find Next", "Find & Replace\u2026",
                                    "Find & Replace Next", "Find & Replace All\u2026", "Set Focus To Editor"};
  // This is the baseline: each name is shown to exist and to be enabled, so finding it disabled
  // below is due to the node that was clicked.
  for (const QString& item : editor_items) EXPECT_TRUE(enabled(item)) << "with the file shown: " << item.toStdString();

  const QString pdf = QString::fromStdString((course_dir(year, "VX1") / "lectures" / "03_lecture.pdf").string());
  // Tree nodes are looked up by string, which is a path for a file and a keyword such as
  // :OUTSIDE-COURSE for a group.
  for (const QString& node : {pdf, QString(":OUTSIDE-COURSE")}) {
    SCOPED_TRACE(node.toStdString());
    click_node(node);
    ASSERT_EQ(w.current_editor(), nullptr) << "the editor column is not shown";
    // What the menu shows when the student opens it.
    reactivate(w);
    QTest::keyClick(w.file_tree_pane()->tree(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() == w.menu(ide::MenuId::Code); }, 2000));
    // The actions are read directly and not through enabled(), which would refresh the states
    // itself and hide whether opening the menu does so.
    for (const QString& item : editor_items) EXPECT_FALSE(w.action(item)->isEnabled()) << item.toStdString();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    reactivate(w);
    // The first Escape closed the popup; this one makes the menu bar give up its keyboard mode, so
    // the shortcut below is not sent while the bar is active.
    QTest::keyClick(w.menuBar(), Qt::Key_Escape);
    // The shortcuts reach nothing either: nothing is evaluated from the hidden file.
    const QString before = w.listener()->toPlainText();
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    // Missing output cannot be awaited as a condition, so an evaluation gets a fixed 300 ms to
    // show itself.
    QTest::qWait(300);
    EXPECT_EQ(w.listener()->toPlainText(), before);
  }
  click_node(q(file));
  EXPECT_TRUE(enabled("Evaluate All Expressions")) << "the file is shown again";
}

TEST_F(WindowKeyboard, EscapeOutOfAMenuKeepsThePanelsSelectedElements) {
  ide::IdeInterface& w = open_active();
  ASSERT_TRUE(wait_until([&] { return w.shown_p(); }));
  ide::LanguageElementsInterface* lei = w.lei_pane();
  lei->tabs()->setCurrentIndex(1);
  QTableView* list = lei->browser_pane()->list_panel();
  // The row stays -1 if no name equals TWICE, and the assertion after the loop stops the test
  // before a click on an invalid index.
  int row = -1;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    if (list->model()->index(r, static_cast<int>(model::ElementColumn::Name)).data().toString() == "TWICE") row = r;
  ASSERT_GE(row, 0);
  list->scrollTo(list->model()->index(row, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 1)).center());
  ASSERT_TRUE(wait_until([&] { return w.focused_panel() == lei; }));
  ASSERT_TRUE(enabled("Trace"));
  ASSERT_TRUE(enabled("Find Source"));
  // This reads the action directly, relying on the refresh that enabled() has just made.
  ASSERT_TRUE(w.action(ide::CommandId::Undefine)->isEnabled());

  // Opened from the keyboard and left with Escape: the menu bar holds the focus for a moment.
  QTest::keyClick(list, Qt::Key_C, Qt::AltModifier);
  ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() == w.menu(ide::MenuId::Code); }, 2000));
  EXPECT_TRUE(w.action("Trace")->isEnabled()) << "in the open menu";
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  reactivate(w);
  QTest::qWait(500);  // the focus timer looks more than once
  EXPECT_TRUE(enabled("Trace")) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
    << " active " << w.isActiveWindow() << " panel " << (w.focused_panel() ? w.focused_panel()->metaObject()->className() : "none");
  EXPECT_TRUE(enabled("Find Source"));
  EXPECT_TRUE(w.action(ide::CommandId::Undefine)->isEnabled());
  // Opened with the mouse and left with Escape.
  QTest::keyClick(w.menuBar(), Qt::Key_Escape);
  reactivate(w);
  if (QApplication::focusWidget() != list) list->setFocus();
  // The menu is shown at a point on the screen without a key going through the menu bar, so this
  // pass covers the route on which the bar does not take the focus first.
  w.menu(ide::MenuId::Code)->popup(w.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() == w.menu(ide::MenuId::Code); }, 2000));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  reactivate(w);
  QTest::qWait(500);
  EXPECT_TRUE(enabled("Trace"));
  EXPECT_TRUE(enabled("Find Source"));
  // The commands act on the focused panel, so it must still be the same panel and not merely leave
  // the actions enabled.
  EXPECT_EQ(w.focused_panel(), lei);
}

}  // namespace

namespace {

TEST_F(WindowKeyboard, TheOpenFileIsNamedAndTypingIntoALockedOneSaysWhyOnce) {
  ide::IdeInterface& w = open_active();
  ide::CodeEditor* e = w.open_file(course_file("03_src.lisp"));
  ASSERT_NE(e, nullptr);
  auto* header = w.findChild<QLabel*>("file-header");
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isVisible());
  EXPECT_EQ(header->text(), QString::fromUtf8("03_src.lisp \u2014 read-only"));
  e->setFocus();
  ASSERT_TRUE(wait_until([&] { return e->hasFocus(); }));
  const QString text = e->text();
  QTest::keyClicks(e, "x");
  EXPECT_EQ(e->text(), text);
  EXPECT_EQ(w.helper()->message(), ide::read_only_reason_text(e->read_only_reason()));
  // The comparison above would also pass if both texts were empty, so the message is required to
  // say something.
  EXPECT_FALSE(w.helper()->message().isEmpty());
  // With the line cleared, a second explanation would be visible; the Return below is another
  // attempt to edit the same locked file.
  w.helper()->set_message("");
  QTest::keyClick(e, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.helper()->message(), "") << "said once";

  // The student's own file: its name alone.
  const fs::path own = student_file("vlastní.lisp", "(list 1)\n");
  w.open_file(q(own));
  EXPECT_EQ(header->text(), QString::fromUtf8("vlastní.lisp"));
}

}  // namespace

namespace {

TEST_F(WindowKeyboard, EveryPaneIsReachedFromTheKeyboardAndTabLeavesTheBrowser) {
  ide::IdeInterface& w = open_active();
  ASSERT_TRUE(wait_until([&] { return w.shown_p(); }));
  ide::CodeEditor* e = w.open_file(q(student_file("klávesnice.lisp", "(list 1)\n")));
  ASSERT_NE(e, nullptr);
  e->setFocus();
  ASSERT_TRUE(wait_until([&] { return e->hasFocus(); }));
  // Ctrl+0, Ctrl+1, Ctrl+2: the file tree, the editor, the listener.
  QTest::keyClick(e, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.file_tree_pane()->tree(); }));
  // The key goes to whichever widget has the focus, so each step starts where the one before it
  // ended.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == e; }));
  QTest::keyClick(e, Qt::Key_2, Qt::ControlModifier);
  EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.listener(); }));

  // Tab goes from the Browser's table to the next control, not to its next cell.
  w.lei_pane()->tabs()->setCurrentIndex(1);
  QTableView* list = w.lei_pane()->browser_pane()->list_panel();
  list->setFocus();
  ASSERT_TRUE(wait_until([&] { return list->hasFocus(); }));
  // Row 0 is made current so that the last check can tell a focus change from a move within the
  // table.
  list->setCurrentIndex(list->model()->index(0, 0));
  // A QTableView by default uses Tab to step through its cells, so leaving the table depends on
  // that navigation being turned off.
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), list);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentIndex().row(), 0) << "the row stays";
}

}  // namespace
