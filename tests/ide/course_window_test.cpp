// The main window on the sample course, as a student uses it: the file tree opens the lecture
// sources and documents, the find bar finds and replaces in the file on disk, the Help menu opens
// its windows. The system's viewer is replaced by a recording URL handler.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

#include "ide/about_windows.h"
#include "ide/bug_report.h"
#include "ide/code_editor.h"
#include "model/course_listener_backend.h"
#include "ide/file_info_panel.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "shell/error_log.h"
#include "shell/preferences.h"
#include "shell/startup.h"
#include "editor_support.h"

using namespace courses_test;
using ide_testing::wait_until;

inline void PrintTo(const QString& s, std::ostream* os) { *os << "\"" << s.toStdString() << "\""; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join(" | ").toStdString() << "]"; }

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls << url; }
};

namespace {

class CourseWindow : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_sample_course_current(root / "served", sync));
    QDesktopServices::setUrlHandler("file", &viewer, "open");
    year = lisp_print("(current-academic-year)");
    course = sync / "courses" / year / "VX1";
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window.get()) delete w;
    window.reset();
    CourseTest::TearDown();
  }
  ide::IdeInterface& open_window() {
    window = std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Lists"});
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }
  ide::FileTreeViewInterface& tree() { return *window->file_tree_pane(); }
  QString path(const std::string& relative) { return QString::fromStdString((course / relative).string()); }
  // A file of the student's own, in the course's folder of the user directory.
  std::filesystem::path student_file(const std::string& name, const std::string& body) {
    const std::filesystem::path p =
        lisp("(namestring (course-student-local-path *current-course* " + lisp_quote(name) + "))").to_utf8();
    write_file(p, "#| varnix-plist: (:YEAR " + year + " :COURSE \"VX1\" :LECTURE 3) |#\n" + body);
    return p;
  }
  // A click, a double click or Return on a node's row, as the student gives them.
  void click(const QString& node) {
    QTreeWidgetItem* item = tree().item(node);
    ASSERT_NE(item, nullptr) << node.toStdString();
    tree().tree()->scrollToItem(item);
    QTest::mouseClick(tree().tree()->viewport(), Qt::LeftButton, {}, tree().tree()->visualItemRect(item).center());
  }
  void double_click(const QString& node) {
    QTreeWidgetItem* item = tree().item(node);
    ASSERT_NE(item, nullptr) << node.toStdString();
    tree().tree()->scrollToItem(item);
    const QPoint at = tree().tree()->visualItemRect(item).center();
    QTest::mouseClick(tree().tree()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree().tree()->viewport(), Qt::LeftButton, {}, at);
  }
  static void trigger(ide::IdeInterface& w, const QString& item) {
    w.update_command_states();
    QAction* a = w.action(item);
    ASSERT_NE(a, nullptr) << item.toStdString();
    ASSERT_TRUE(a->isEnabled()) << item.toStdString();
    a->trigger();
  }

  model::CourseListenerBackend backend;
  UrlRecorder viewer;
  std::unique_ptr<ide::IdeInterface> window;
  std::string year;
  std::filesystem::path course;
};

TEST_F(CourseWindow, TheTreeListsTheLecturesInCourseOrderWithTheCurrentOneOpen) {
  open_window();
  QStringList roots, expanded;
  for (int i = 0; i < tree().tree()->topLevelItemCount(); ++i) {
    roots << tree().tree()->topLevelItem(i)->text(0);
    if (tree().tree()->topLevelItem(i)->isExpanded()) expanded << tree().tree()->topLevelItem(i)->text(0);
  }
  EXPECT_EQ(roots, (QStringList{"01 Expressions", "02 Functions", "03 Lists", "no lecture", "outside course"}));
  EXPECT_EQ(expanded, QStringList{"03 Lists"});
  EXPECT_EQ(tree().tree()->headerItem()->text(0), "VX1 Files");
  QStringList lecture3;
  for (int i = 0; i < tree().item(":LECTURE 3")->childCount(); ++i) lecture3 << tree().item(":LECTURE 3")->child(i)->text(0);
  EXPECT_EQ(lecture3.mid(0, 2), (QStringList{"03_lecture.pdf", "03_src.lisp"})) << lecture3.join(" ").toStdString();
  EXPECT_FALSE(lecture3.contains("04_src.lisp")) << "lecture 4 is not released";
  EXPECT_EQ(tree().file_parent(path("src/utils.lisp")), ":NO");
  EXPECT_EQ(tree().file_parent(path("src/notes.lisp")), ":OUTSIDE-COURSE");

  // The icons tell the state: mirrored sources are read-only, loaded when the course loads them;
  // the student's own file is writable; a newly downloaded file is marked until it is opened.
  EXPECT_EQ(tree().image_id(path("src/03_src.lisp")), "FILE-CODE-LOCKED");
  EXPECT_EQ(tree().image_id(path("src/03_excercises.lisp")), "FILE-CODE-LOCKED-NOT-LOADED");
  EXPECT_EQ(tree().image_id(QString::fromStdString(student_file("homework3.lisp", "(list 1)\n").string())), "");
  tree().refresh();
  EXPECT_EQ(tree().image_id(QString::fromStdString(student_file("homework3.lisp", "(list 1)\n").string())),
            "FILE-CODE-NOT-LOADED");
  EXPECT_EQ(tree().image_id(":LECTURE 1"), "FOLDER-CLOSED");
  EXPECT_EQ(tree().image_id(path("lectures/03_lecture.pdf")), "FILE-PDF");
  lisp("(progn (push (probe-file " + lisp_quote(path("lectures/03_lecture.pdf").toStdString()) +
       ") (course-new-files *current-course*)) (push (probe-file " +
       lisp_quote(path("src/03_excercises.lisp").toStdString()) + ") (course-new-files *current-course*)) t)");
  tree().refresh_keeping_state();
  EXPECT_EQ(tree().image_id(path("lectures/03_lecture.pdf")), "FILE-PDF-NEW");
  EXPECT_EQ(tree().image_id(path("src/03_excercises.lisp")), "FILE-CODE-LOCKED-NEW-NOT-LOADED");
  EXPECT_EQ(tree().expanded_roots(), QStringList{":LECTURE 3"});
}

TEST_F(CourseWindow, SelectingASourceOpensItAndTheTreeFollowsTheEditor) {
  const QString own = QString::fromStdString(student_file("student.lisp", "(twice 2)\n").string());
  ide::IdeInterface& w = open_window();
  click(":LECTURE 2");
  EXPECT_EQ(w.editor_area()->currentWidget(), reinterpret_cast<QWidget*>(w.file_info_pane()));
  EXPECT_EQ(w.file_info_pane()->title_pane()->text(), "02 Functions");
  EXPECT_FALSE(w.file_info_pane()->button()->isVisibleTo(w.file_info_pane())) << "a folder has no button";

  click(path("src/03_src.lisp"));
  ASSERT_NE(w.current_editor(), nullptr);
  EXPECT_EQ(w.current_editor()->file(), path("src/03_src.lisp"));
  EXPECT_TRUE(w.file_panes_visible_p());
  EXPECT_TRUE(w.current_editor()->text().contains("list-length*"));
  EXPECT_TRUE(tree().tree()->hasFocus()) << "a click keeps the focus in the tree";

  // Return opens the file too and gives the editor the focus.
  tree().tree()->setCurrentItem(tree().item(own));
  QTest::keyClick(tree().tree(), Qt::Key_Return);
  EXPECT_EQ(w.current_editor()->file(), own);
  EXPECT_TRUE(wait_until([&] { return w.current_editor()->hasFocus(); }));

  // Previous File goes back to the other source, and the tree's selection follows, unasked.
  trigger(w, "Previous File");
  EXPECT_EQ(w.current_editor()->file(), path("src/03_src.lisp"));
  EXPECT_EQ(tree().selected_node(), path("src/03_src.lisp"));
  trigger(w, "Next File");
  EXPECT_EQ(tree().selected_node(), own);
  EXPECT_EQ(w.file_panes()->files().size(), 2) << "going back and forth opens nothing new";
}

TEST_F(CourseWindow, ADocumentOpensInTheSystemViewerAndIsNoLongerNew) {
  ide::IdeInterface& w = open_window();
  const QString pdf = path("lectures/03_lecture.pdf");
  lisp("(progn (push (probe-file " + lisp_quote(pdf.toStdString()) + ") (course-new-files *current-course*)) t)");
  tree().refresh();
  click(pdf);
  EXPECT_EQ(w.file_info_pane()->title_pane()->text(), "03_lecture.pdf");
  ASSERT_TRUE(w.file_info_pane()->button()->isVisibleTo(w.file_info_pane()));
  EXPECT_EQ(w.file_info_pane()->button()->text(), "Open");
  EXPECT_TRUE(viewer.urls.isEmpty()) << "selecting only shows it";

  double_click(pdf);
  ASSERT_EQ(viewer.urls.size(), 1);
  EXPECT_EQ(viewer.urls[0], QUrl::fromLocalFile(pdf));
  EXPECT_EQ(viewer.urls[0].toString().left(8), "file:///");
  EXPECT_EQ(lisp_print("(length (course-new-files *current-course*))"), "0");
  EXPECT_EQ(tree().image_id(pdf), "FILE-PDF");

  QTest::mouseClick(w.file_info_pane()->button(), Qt::LeftButton);
  EXPECT_EQ(viewer.urls.size(), 2) << "the panel's Open button opens it as well";
}

// The file names' column: as wide as a pane wider than the longest name, so the header and the
// selected row reach across the pane; wider than a narrow pane, which then scrolls sideways.
TEST_F(CourseWindow, TheTreeColumnFillsAWidePaneAndScrollsInANarrowOne) {
  open_window();
  QTreeWidget* view = tree().tree();
  tree().resize(60, tree().height());
  QCoreApplication::processEvents();
  const int names = view->header()->sectionSize(0);  // the longest name's row, in a pane narrower than it
  ASSERT_GT(names, 60);
  for (const int width : {names / 2, names + 300}) {
    SCOPED_TRACE(width);
    tree().resize(width, tree().height());
    QCoreApplication::processEvents();
    const int pane = view->viewport()->width();
    EXPECT_EQ(view->header()->sectionSize(0), std::max(pane, names));
    EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0, names > pane);
  }
}

// The same in a home folder with Czech letters and spaces: opening the document marks it as used.
class CourseWindowInACzechHome : public CourseWindow {
 protected:
  std::string folder_prefix() const override { return "vx-Jiří Novák – domů-"; }
};

TEST_F(CourseWindowInACzechHome, ADocumentOpenedIsNoLongerNew) {
  open_window();
  const QString pdf = path("lectures/03_lecture.pdf");
  lisp("(progn (push (embedded:os-probe-file " + lisp_quote(pdf.toStdString()) +
       ") (course-new-files *current-course*)) t)");
  tree().refresh();
  EXPECT_EQ(tree().image_id(pdf), "FILE-PDF-NEW");
  double_click(pdf);
  ASSERT_EQ(viewer.urls.size(), 1);
  EXPECT_EQ(viewer.urls[0], QUrl::fromLocalFile(pdf));
  EXPECT_EQ(lisp_print("(length (course-new-files *current-course*))"), "0");
  EXPECT_EQ(tree().image_id(pdf), "FILE-PDF");
}

// The find bar on the student's file: typed text goes into the bar only; Replace All changes the
// file on disk and nothing else; Escape closes the bar and the editor has the focus again.
TEST_F(CourseWindow, FindAndReplaceInTheStudentsFile) {
  const std::filesystem::path file =
      student_file("student.lisp", "(defun dvakrát (x) (* 2 x))\n(dvakrát 3)\n(dvakrát 4)\n");
  ide::IdeInterface& w = open_window();
  tree().refresh();
  click(QString::fromStdString(file.string()));
  ide::CodeEditor* e = w.current_editor();
  ASSERT_NE(e, nullptr);
  e->setFocus();
  const QString before = e->text();
  QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(w.find_bar_visible_p());
  ide::FindBar& bar = *w.find_bar();
  EXPECT_TRUE(bar.find_pane()->hasFocus());
  ide_testing::type(*bar.find_pane(), QString::fromUtf8("dvakrát"));
  EXPECT_EQ(e->text(), before) << "typing in the bar never reaches the editor";
  QTest::keyClick(bar.find_pane(), Qt::Key_Return);
  EXPECT_EQ(e->selectedText(), QString::fromUtf8("dvakrát"));
  EXPECT_EQ(bar.status(), "");

  QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(bar.replacing_p());
  bar.replace_pane()->setFocus();
  ide_testing::type(*bar.replace_pane(), QString::fromUtf8("třikrát"));
  QTest::mouseClick(bar.replace_all_button(), Qt::LeftButton);
  EXPECT_EQ(bar.status(), "3 replaced");
  QTest::keyClick(bar.replace_pane(), Qt::Key_Escape);
  EXPECT_FALSE(w.find_bar_visible_p());
  EXPECT_TRUE(wait_until([&] { return e->hasFocus(); }));
  ASSERT_TRUE(e->save());
  EXPECT_EQ(read_file(file), "#| varnix-plist: (:YEAR " + year +
                                 " :COURSE \"VX1\" :LECTURE 3) |#\n(defun třikrát (x) (* 2 x))\n(třikrát 3)\n(třikrát 4)\n");

  // A source the course keeps read-only can be searched but not changed.
  click(path("src/03_src.lisp"));
  trigger(w, QString::fromUtf8("Find\u2026"));
  bar.find_pane()->setText("list");
  EXPECT_TRUE(bar.next_button()->isEnabled());
  EXPECT_FALSE(bar.replace_all_button()->isEnabled());
  w.update_command_states();
  EXPECT_FALSE(w.action(QString::fromUtf8("Find & Replace\u2026"))->isEnabled());
}

TEST_F(CourseWindow, HelpAboutAndReportBugOpenTheirWindows) {
  ide::IdeInterface& w = open_window();
  trigger(w, QString::fromUtf8("VX Varnix Help\u2026"));
  ASSERT_EQ(viewer.urls.size(), 1);
  EXPECT_EQ(viewer.urls[0], QUrl::fromLocalFile(QString::fromStdString((sync / "help" / "help.html").string())));

  trigger(w, "About VX Varnix");
  ide::MainAboutWindow* about = ide::about_window();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), "About");
  EXPECT_TRUE(about->text_pane()->toPlainText().contains(
      QString("Verze 2.0 (PR %1)").arg(shell::program_version())));
  EXPECT_TRUE(about->text_pane()->toPlainText().startsWith(QString::fromUtf8("Vývojové prostředí\npro kurz ")));
  trigger(w, "About VX Varnix");
  EXPECT_EQ(ide::about_window(), about) << "one About window at a time";
  QTest::mouseClick(about->more_button(), Qt::LeftButton);
  ASSERT_NE(ide::secondary_about_window(), nullptr);
  EXPECT_EQ(ide::secondary_about_window()->windowTitle(), "About VX Varnix");
  about->close();
  EXPECT_TRUE(wait_until([] { return ide::about_window() == nullptr; }));

  trigger(w, QString::fromUtf8("Report Bug\u2026"));
  ide::BugReportInterface* report = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<ide::BugReportInterface*>(top)) report = r;
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisible());
  EXPECT_TRUE(report->windowTitle().startsWith("Bug Report "));
}

// The About windows behave as the program's dialogs do: Escape closes them and they cannot stay
// minimised; the bug report opens whole on the screen with the newest log entry in it.
TEST_F(CourseWindow, TheAboutWindowsCloseWithEscapeAndTheBugReportOpensWholeOnTheScreen) {
  ide::IdeInterface& w = open_window();
  trigger(w, "About VX Varnix");
  ide::MainAboutWindow* about = ide::about_window();
  ASSERT_NE(about, nullptr);
  about->setWindowState(about->windowState() | Qt::WindowMinimized);
  EXPECT_TRUE(wait_until([&] { return !about->isMinimized() && about->isVisible(); }));
  QTest::mouseClick(about->more_button(), Qt::LeftButton);
  ide::SecondaryAboutWindow* credits = ide::secondary_about_window();
  ASSERT_NE(credits, nullptr);
  QTest::keyClick(credits, Qt::Key_Escape);
  EXPECT_TRUE(wait_until([] { return ide::secondary_about_window() == nullptr; }));
  QTest::keyClick(about, Qt::Key_Escape);
  EXPECT_TRUE(wait_until([] { return ide::about_window() == nullptr; }));

  utils::log_error_to_file("Žluťoučký kůň: the newest entry");
  trigger(w, QString::fromUtf8("Report Bug\u2026"));
  ide::BugReportInterface* report = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<ide::BugReportInterface*>(top); r && r->isVisible()) report = r;
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->bug_pane()->toPlainText().contains(QString::fromUtf8("Žluťoučký kůň: the newest entry")));
  const QRect room = report->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(report->frameGeometry())) << "the window at " << report->frameGeometry().x() << ","
                                                      << report->frameGeometry().y() << " size "
                                                      << report->frameGeometry().width() << "x"
                                                      << report->frameGeometry().height();
  report->close();
}

// Evaluate All and Evaluate Expression that fail mark the expression being evaluated (or, when it
// could not be read, from its start to the end of its line) until the next edit.
TEST_F(CourseWindow, AFailedEvaluationMarksTheFailingExpression) {
  struct Case {
    const char* body;
    const char* item;
    int cursor;
    model::Interval marked;
  };
  const std::vector<Case> cases = {
      {"(defun jedna () 1)\n(car 7)\n(jedna)\n", "Evaluate All Expressions", 0, {19, 26}},
      {"(defun dvě () 2)\n(dvě)\n(car (dvě))\n", "Evaluate All Expressions", 0, {23, 34}},
      {"(list 1)\n(car (list 1 2)\n", "Evaluate All Expressions", 0, {9, 24}},
      {"(list 1)\n(car 7) ; here\n", "Evaluate Expression", 12, {9, 16}},
  };
  ide::IdeInterface& w = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::filesystem::path file = student_file("chyba.lisp", c.body);
    tree().refresh();
    click(QString::fromStdString(file.string()));
    ide::CodeEditor* e = w.current_editor();
    ASSERT_NE(e, nullptr);
    e->set_file(QString::fromStdString(file.string()));  // the text as it is on disk now
    e->setFocus();
    ASSERT_TRUE(wait_until([&] { return w.focused_panel() == e; }));
    e->set_cursor_offset(c.cursor);
    trigger(w, c.item);
    ASSERT_TRUE(e->error_mark().has_value()) << w.listener()->toPlainText().toStdString();
    EXPECT_EQ(*e->error_mark(), c.marked);
  }
  EXPECT_TRUE(w.listener()->toPlainText().contains("Error")) << "the listener reports the error as before";
  QTest::keyClick(w.current_editor(), Qt::Key_Space);
  EXPECT_FALSE(w.current_editor()->error_mark().has_value()) << "an edit removes the mark";
  // A successful evaluation leaves nothing marked.
  w.current_editor()->set_file(QString::fromStdString(student_file("chyba.lisp", "(list 1)\n").string()));
  trigger(w, "Evaluate All Expressions");
  EXPECT_FALSE(w.current_editor()->error_mark().has_value());
}

// An unclosed list shows as it is typed, and Evaluate Expression inside it says so instead of
// evaluating a piece of it; an inner expression of complete text is still evaluated. Each
// evaluation from the editor is echoed, dimmed, above its output.
TEST_F(CourseWindow, AnUnclosedFormIsMarkedAndEvaluatingInsideItSaysItIsIncomplete) {
  struct Case {
    const char* body;
    int cursor;
    model::Interval marked;
    const char* said;
    const char* not_said;
  };
  const std::vector<Case> cases = {
      {"(defun bad (x)\n(+ x 1)\n", 22, {0, 14}, "Error: Incomplete expression. ", "X"},
      {"(list 1)\n(defun špatně (x)\n  (car x)", 37, {9, 26}, "Error: Incomplete expression. ", "CAR"},
      {"(car 5)\n(defun později (x", 7, {0, 7}, "5 is not a list", "Incomplete"},
  };
  ide::IdeInterface& w = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::filesystem::path file = student_file("otevřená.lisp", c.body);
    tree().refresh();
    click(QString::fromStdString(file.string()));
    ide::CodeEditor* e = w.current_editor();
    ASSERT_NE(e, nullptr);
    e->set_file(QString::fromStdString(file.string()));
    e->setFocus();
    ASSERT_TRUE(wait_until([&] { return w.focused_panel() == e; }));
    const int before = w.listener()->toPlainText().size();
    e->set_cursor_offset(c.cursor);
    trigger(w, "Evaluate Expression");
    const QString listener = w.listener()->toPlainText().mid(std::max(0, before - 3));  // the prompt goes
    EXPECT_TRUE(listener.contains(c.said)) << listener.toStdString();
    EXPECT_FALSE(listener.contains(c.not_said)) << listener.toStdString();
    ASSERT_TRUE(e->error_mark().has_value()) << listener.toStdString();
    EXPECT_EQ(*e->error_mark(), c.marked);
  }

  // Typed: the open parenthesis of the unfinished definition is marked, until it is closed.
  ide::CodeEditor* e = w.current_editor();
  e->set_file(QString::fromStdString(student_file("otevřená.lisp", "(list 1)\n").string()));
  e->set_cursor_offset(9);
  QTest::keyClicks(e, "(defun twice (x) (* 2 x)");
  EXPECT_TRUE(wait_until([&] { return e->unclosed_parentheses() == std::vector<int>{9}; }));
  QTest::keyClicks(e, ")");
  EXPECT_TRUE(wait_until([&] { return e->unclosed_parentheses().empty(); }));

  // The echo: the first line of what was evaluated, cut, before the result.
  e->set_file(QString::fromStdString(student_file("otevřená.lisp", "(defun dvakrát (x)\n  (* 2 x))\n(dvakrát 21)\n").string()));
  const int before = w.listener()->toPlainText().size();
  e->set_cursor_offset(0);
  trigger(w, "Evaluate Expression");
  e->set_cursor_offset(42);
  trigger(w, "Evaluate Expression");
  const QString listener = w.listener()->toPlainText().mid(std::max(0, before - 3));  // the prompt goes
  const int first = listener.indexOf(QString::fromUtf8("(defun dvakrát (x) …\nDVAKRÁT"));
  const int second = listener.indexOf(QString::fromUtf8("(dvakrát 21)\n42"));
  EXPECT_GE(first, 0) << listener.toStdString();
  EXPECT_GT(second, first) << listener.toStdString();
}

TEST_F(CourseWindow, AnItemWhoseWindowIsMissingIsDisabledWithItsReason) {
  ide::IdeInterface& w = open_window();
  w.update_command_states();
  QAction* settings = w.action("Settings...");
  EXPECT_TRUE(settings->isEnabled()) << "the window installs the preferences window";
  EXPECT_TRUE(settings->statusTip().isEmpty());
  w.set_command_hook("Settings...", nullptr);
  EXPECT_FALSE(settings->isEnabled());
  EXPECT_EQ(settings->statusTip(), settings->toolTip());
  EXPECT_TRUE(settings->statusTip().contains("not part of this build"));
  int opened = 0;
  w.set_command_hook("Settings...", [&] { ++opened; });
  trigger(w, "Settings...");
  EXPECT_EQ(opened, 1);
}

}  // namespace

#include "course_window_test.moc"
