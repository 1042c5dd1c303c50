// Every pane and control a student meets can be named by a screen reader: the real main window on
// the sample course with each of its panels and tabs, and every window and dialog it opens, walked
// widget by widget through Qt's accessibility interfaces (what a screen reader is told).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "course_window_support.h"
#include "ide/about_windows.h"
#include "ide/bug_report.h"
#include "ide/code_editor.h"
#include "ide/dependees_interface.h"
#include "ide/file_attributes_interface.h"
#include "ide/file_info_panel.h"
#include "ide/file_tree.h"
#include "ide/find_bar.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"
#include "ide/preferences_interface.h"
#include "ide/progress_dialog.h"
#include "ide/teacher_interface.h"
#include "ide/toolbar_dialog.h"
#include "modal_support.h"

using ide_testing::on_next_modal;
using ide_testing::wait_until;

namespace {

// Widgets that only arrange others, and the parts Qt builds inside its own widgets (named "qt_…",
// announced through their owner): a screen reader passes through them.
bool arranges_only(const QWidget* w) {
  static const QStringList containers = {"QWidget",    "QFrame",      "QSplitter",         "QSplitterHandle",
                                         "QStackedWidget", "QScrollBar", "QToolBarExtension", "QToolBarSeparator",
                                         "QDialogButtonBox", "QHeaderView"};
  return containers.contains(w->metaObject()->className()) || w->objectName().startsWith("qt_");
}

QString described(QWidget* w, QAccessibleInterface* iface) {
  return QString("%1 \"%2\" (role %3) in %4")
      .arg(w->metaObject()->className(), w->objectName())
      .arg(iface ? int(iface->role()) : -1)
      .arg(w->parentWidget() ? w->parentWidget()->metaObject()->className() : "nothing");
}

// The shown panes and controls of `window` that a screen reader cannot name, or can name but
// not tell what they are (a control that takes the focus itself with no role beyond "client").
QStringList unnamed_controls(QWidget* window) {
  QStringList found;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (w->window() != window || !w->isVisibleTo(window) || (w != window && arranges_only(w))) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty()) found << described(w, iface);
    else if (iface->role() == QAccessible::Client && w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
      found << described(w, iface) + " has no role";
  }
  return found;
}

void expect_all_named(QWidget* window, const char* what) {
  ASSERT_TRUE(window) << what;
  const QStringList unnamed = unnamed_controls(window);
  EXPECT_TRUE(unnamed.isEmpty()) << what << ":\n  " << unnamed.join("\n  ").toStdString();
}

class Accessibility : public ide_testing::CourseWindowTest {
 protected:
  // A file of the student's own, which may be edited and whose attributes may all be changed.
  QString own_file() {
    const std::filesystem::path own = student / "VX1" / "domácí úkol.lisp";
    courses_test::write_file(own, "#| varnix-plist: (:YEAR " + std::to_string(year) +
                                      " :COURSE \"VX1\" :LECTURE 3 :DEPENDS-ON NIL) |#\n(twice 21)\n");
    return QString::fromStdString(own.string());
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window.get() && w->isWindow() && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    CourseWindowTest::TearDown();
  }
};

}  // namespace

TEST_F(Accessibility, EveryPaneAndControlOfTheMainWindowHasANameAndARole) {
  ide::IdeInterface& w = open(own_file());
  // The find bar with its replace row.
  w.action(QString::fromUtf8("Find & Replace\u2026"))->trigger();
  ASSERT_TRUE(wait_until([&] { return w.find_bar_visible_p(); }));
  auto* tabs = w.lei_pane()->findChild<QTabWidget*>();
  ASSERT_TRUE(tabs);
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QTest::qWait(50);
    expect_all_named(&w, qPrintable("main window, elements tab " + tabs->tabText(i)));
  }
  // The lecture's document shown in the file information panel instead of the editors.
  const QString pdf = QString::fromStdString((course_dir(year, "VX1") / "lectures" / "03_lecture.pdf").string());
  QTreeWidget* tree = w.file_tree_pane()->tree();
  QTreeWidgetItem* item = w.file_tree_pane()->item(pdf);
  ASSERT_TRUE(item);
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  ASSERT_TRUE(wait_until([&] { return w.file_info_pane()->isVisible(); }));
  expect_all_named(&w, "main window, file information");
}

// Tab goes through the main window's panes as it reads: the file tree, the find bar, the code
// editor under it, the listener, then the language-elements panel.
TEST_F(Accessibility, TabGoesThroughThePanesOfTheMainWindowInReadingOrder) {
  ide::IdeInterface& w = open(own_file());
  w.action(QString::fromUtf8("Find\u2026"))->trigger();
  ASSERT_TRUE(wait_until([&] { return w.find_bar_visible_p(); }));
  const QList<QWidget*> panes = {w.file_tree_pane(), w.find_bar(), w.current_editor(), w.listener(), w.lei_pane()};
  QList<int> order;  // the pane of each widget that Tab reaches, in the order it reaches them
  for (QWidget* at = w.nextInFocusChain(); at != &w; at = at->nextInFocusChain()) {
    if (!at->isVisibleTo(&w) || !(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled()) continue;
    for (int i = 0; i < panes.size(); ++i)
      if (panes[i] == at || panes[i]->isAncestorOf(at)) {
        if (order.isEmpty() || order.last() != i) order << i;
      }
  }
  EXPECT_EQ(order, QList<int>({0, 1, 2, 3, 4}));
}

TEST_F(Accessibility, EveryDialogAndWindowOfTheMainWindowHasNamedControls) {
  ide::IdeInterface& w = open(own_file());

  bool preferences = false;
  on_next_modal<ide::PreferencesInterface>(
      [&](ide::PreferencesInterface* d) {
        preferences = true;
        auto* tabs = d->findChild<QTabWidget*>();
        for (int i = 0; tabs && i < tabs->count(); ++i) {
          tabs->setCurrentIndex(i);
          expect_all_named(d, qPrintable("preferences, tab " + tabs->tabText(i)));
        }
        d->reject();
      },
      &w);
  w.action("Settings...")->trigger();
  EXPECT_TRUE(preferences);

  // The warning before the attributes, the attributes, and the dependency chooser they open.
  bool attributes = false, chooser = false;
  on_next_modal<QMessageBox>(
      [&](QMessageBox* box) {
        expect_all_named(box, "the warning before the file attributes");
        on_next_modal<ide::FileAttributesInterface>(
            [&](ide::FileAttributesInterface* d) {
              attributes = true;
              expect_all_named(d, "file attributes");
              on_next_modal<ide::DependeesInterface>(
                  [&](ide::DependeesInterface* c) {
                    chooser = true;
                    expect_all_named(c, "dependencies");
                    c->reject();
                  },
                  d);
              click(d->depends_on_button(ide::FileAttributesInterface::DependsOnChoice::Other));
              QTest::mouseClick(d->depends_on_button(), Qt::LeftButton);
              if (d->isVisible()) d->reject();
            },
            &w);
        box->accept();
      },
      &w);
  w.action("File Attributes...")->trigger();
  EXPECT_TRUE(attributes);
  EXPECT_TRUE(chooser);

  bool toolbar = false;
  on_next_modal<ide::ToolbarCustomizeDialog>(
      [&](ide::ToolbarCustomizeDialog* d) {
        toolbar = true;
        expect_all_named(d, "customize toolbar");
        d->reject();
      },
      &w);
  w.action(QString::fromUtf8("Customize Toolbar\u2026"))->trigger();
  EXPECT_TRUE(toolbar);

  w.action("About VX Varnix")->trigger();
  ide::MainAboutWindow* about = ide::about_window();
  ASSERT_TRUE(about);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  expect_all_named(about, "about");
  QTest::mouseClick(about->findChild<QPushButton*>(), Qt::LeftButton);
  ASSERT_TRUE(wait_until([] { return ide::secondary_about_window() && ide::secondary_about_window()->isVisible(); }));
  expect_all_named(ide::secondary_about_window(), "about, credits");

  w.action(QString::fromUtf8("Report Bug\u2026"))->trigger();
  ide::BugReportInterface* report = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((report = qobject_cast<ide::BugReportInterface*>(top)) && report->isVisible()) return true;
    return false;
  }));
  expect_all_named(report, "bug report");

  ide::TeacherInterface* teacher = ide::TeacherInterface::display(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(teacher));
  expect_all_named(teacher, "teacher");

  progress::ProgressDialog progress("Načítám soubory kurzu…", [] {});
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  expect_all_named(&progress, "progress");
}
