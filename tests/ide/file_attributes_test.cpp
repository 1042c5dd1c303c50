// The file-attributes and dependency dialogs opened from the main window's "File Attributes..."
// item on files of the sample course: what each read-only reason lets the student change, "Set to
// current" for last year's file, the dependency checks and their messages, the chooser's moves and
// drops, and the metadata line the editor then saves.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "course_window_support.h"
#include "ide/code_editor.h"
#include "ide/dependees_interface.h"
#include "ide/file_attributes_interface.h"
#include "ide/file_tree.h"
#include "ide/listener_editor.h"
#include "modal_support.h"

namespace fs = std::filesystem;
using courses_test::read_file;
using courses_test::write_file;
using ide::DependeesInterface;
using ide::FileAttributesInterface;
using ide_testing::on_next_modal;
using ide_testing::wait_until;
using Choice = FileAttributesInterface::DependsOnChoice;

namespace {

class FileAttributes : public ide_testing::CourseWindowTest {
 protected:
  // A student's own file of the course, with its metadata line.
  QString student_file(const std::string& name, const std::string& plist, const std::string& body = "(twice 21)\n") {
    const fs::path p = student / "VX1" / name;
    write_file(p, "#| varnix-plist: " + plist + " |#\n" + body);
    return QString::fromStdString(p.string());
  }
  std::string here() const { return ":YEAR " + std::to_string(year) + " :COURSE \"VX1\""; }

  // "File Attributes..." clicked for the current editor; the warning is read and closed, then
  // `act` runs on the dialog, which it must end.
  void attributes(const std::function<void(FileAttributesInterface&)>& act) {
    bool ran = false;
    std::string warning;
    on_next_modal<QMessageBox>(
        [&](QMessageBox* box) {
          warning = box->text().toStdString();
          on_next_modal<FileAttributesInterface>(
              [&](FileAttributesInterface* d) {
                ran = true;
                act(*d);
                if (d->isVisible()) d->reject();
              },
              window.get());
          box->accept();
        },
        window.get());
    QAction* item = window->action("File Attributes...");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(warning, "Editing file attributes may have unexpected consequences.");
    EXPECT_TRUE(ran);
  }
  // The next message box or question: its text kept, answered with `answer`.
  static void answer_next(QWidget* owner, std::string* text, QMessageBox::StandardButton answer = QMessageBox::Ok) {
    on_next_modal<QMessageBox>(
        [text, answer](QMessageBox* box) {
          *text = box->text().toStdString();
          box->done(answer);
        },
        owner);
  }
  static std::string first_line(const QString& file) {
    const std::string text = read_file(file.toStdString());
    return text.substr(0, text.find('\n'));
  }
  static std::string shown(QComboBox* c) { return c->currentText().toStdString(); }
};

TEST_F(FileAttributes, LastYearsFileIsTakenIntoTheCourseWithSetToCurrentSavedAndThenEvaluates) {
  const QString own = student_file("vlastní.lisp",
                                   "(:YEAR " + std::to_string(year - 1) + " :COURSE \"VX1\" :LECTURE 2 :DEPENDS-ON (\"gone\"))",
                                   "; Řešení úlohy\n(twice 21)\n");
  ide::IdeInterface& w = open(own);
  ide::CodeEditor* e = w.current_editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->read_only_reason(), model::ReadOnlyReason::Course);
  const std::string body_before = read_file(own.toStdString()).substr(first_line(own).size());

  attributes([&](FileAttributesInterface& d) {
    EXPECT_EQ(d.year_pane()->text().toStdString(), std::to_string(year - 1));
    EXPECT_EQ(d.course_pane()->text(), "VX1");
    EXPECT_FALSE(d.curr_course_p());
    for (QWidget* pane : std::initializer_list<QWidget*>{d.lecture_pane(), d.language_pane(), d.auto_load_checkbox(),
                                                         d.depends_on_button(Choice::Other), d.depends_on_button()})
      EXPECT_FALSE(pane->isEnabled());
    EXPECT_TRUE(d.set_to_current_button()->isEnabled());
    EXPECT_FALSE(d.save_button()->isEnabled());
    EXPECT_TRUE(d.depends_on_button(Choice::Other)->isChecked());
    EXPECT_EQ(d.depends_on_pane()->text(), "gone");

    click(d.set_to_current_button());
    EXPECT_EQ(d.year_pane()->text().toStdString(), std::to_string(year));
    EXPECT_TRUE(d.lecture_pane()->isEnabled());
    EXPECT_TRUE(d.depends_on_button()->isEnabled());
    EXPECT_TRUE(d.save_button()->isEnabled());
    EXPECT_EQ(shown(d.lecture_pane()), "02 Functions");  // the lecture it had, now with its title
    EXPECT_EQ(shown(d.language_pane()), "VX1");

    // "gone" is no file of this course: saving asks first; No stays in the dialog.
    std::string question;
    answer_next(&d, &question, QMessageBox::No);
    click(d.save_button());
    EXPECT_EQ(question, "vlastní.lisp depends on gone, which would not be a file of this course.\n\nSave anyway?");
    EXPECT_TRUE(d.isVisible());
    answer_next(&d, &question, QMessageBox::Yes);
    click(d.save_button());
    EXPECT_FALSE(d.isVisible());
  });
  ASSERT_TRUE(wait_until([&] { return first_line(own).find(std::to_string(year)) != std::string::npos; }))
      << first_line(own);
  EXPECT_EQ(first_line(own),
            "#| varnix-plist: (:YEAR " + std::to_string(year) + " :COURSE \"VX1\" :LECTURE 2 :DEPENDS-ON (\"gone\")) |#");
  EXPECT_EQ(read_file(own.toStdString()).substr(first_line(own).size()), body_before);  // the text as it was
  EXPECT_EQ(e->read_only_reason(), model::ReadOnlyReason::None);
  // The file tree shows it under its lecture now, no longer outside the course.
  auto* tree = w.findChild<ide::FileTreeViewInterface*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(wait_until([&] { return tree->node_label(tree->file_parent(own)).startsWith("02"); }))
      << tree->node_label(tree->file_parent(own)).toStdString();

  // The file is the course's now: Evaluate All runs it into the listener.
  QAction* evaluate_all = w.action("Evaluate All Expressions");
  ASSERT_NE(evaluate_all, nullptr);
  ASSERT_TRUE(evaluate_all->isEnabled());
  evaluate_all->trigger();
  ide::ListenerEditor* l = w.listener();
  EXPECT_TRUE(wait_until([&] { return l->toPlainText().contains("42"); })) << l->toPlainText().toStdString();
}

TEST_F(FileAttributes, NothingOfAFileOfTheProgramsOwnMirrorCanBeChanged) {
  open(course_file("02_src.lisp"));
  EXPECT_EQ(window->current_editor()->read_only_reason(), model::ReadOnlyReason::System);
  attributes([&](FileAttributesInterface& d) {
    EXPECT_TRUE(d.curr_course_p());
    for (QWidget* pane : std::initializer_list<QWidget*>{d.year_pane(), d.course_pane(), d.set_to_current_button(),
                                                         d.lecture_pane(), d.language_pane(), d.auto_load_checkbox(),
                                                         d.depends_on_button(Choice::None), d.save_button()})
      EXPECT_FALSE(pane->isEnabled()) << pane->accessibleName().toStdString();
    EXPECT_TRUE(d.auto_load_checkbox()->isChecked());
    EXPECT_TRUE(d.depends_on_button(Choice::Previous)->isChecked());
  });
}

TEST_F(FileAttributes, AFileWithoutLanguageShowsTheMainOneAndOtherWithNoNamesSavesAsNone) {
  const QString own = student_file("own.lisp", "(" + here() + " :LECTURE 3)");
  open(own);
  attributes([&](FileAttributesInterface& d) {
    EXPECT_EQ(shown(d.language_pane()), "VX1");
    EXPECT_TRUE(d.depends_on_button(Choice::Previous)->isChecked());
    click(d.depends_on_button(Choice::Other));
    EXPECT_TRUE(d.depends_on_button()->isEnabled());
    EXPECT_TRUE(d.save_button()->isEnabled());
    click(d.save_button());
  });
  ASSERT_TRUE(wait_until([&] { return first_line(own).find("DEPENDS-ON") != std::string::npos; })) << first_line(own);
  EXPECT_EQ(first_line(own), "#| varnix-plist: (" + here() + " :LECTURE 3 :DEPENDS-ON NIL) |#");
}

// The chooser's rows as file names.
QStringList rows(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}
QStringList rows(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
  return out;
}
void select_rows(QListWidget* list, const QStringList& names) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}
void select_rows(QTreeWidget* tree, const QStringList& names) {
  tree->clearSelection();
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (names.contains(tree->topLevelItem(i)->text(0))) tree->topLevelItem(i)->setSelected(true);
}
// The chosen files dragged from the right list and dropped at a point of `target`'s viewport.
void drag_chosen(DependeesInterface& c, const QStringList& names, QAbstractItemView* target, QPoint at) {
  select_rows(c.chosen_pane(), names);
  QList<QListWidgetItem*> items = c.chosen_pane()->selectedItems();
  QMimeData* data = c.chosen_pane()->model()->mimeData(c.chosen_pane()->selectionModel()->selectedIndexes());
  ASSERT_TRUE(data->hasFormat(ide::kDependeesChosenFormat));
  QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target->viewport(), &enter);
  QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  delete data;
}

TEST_F(FileAttributes, TheChooserOrdersDependenciesRefusesACircleAndTheChoiceIsSaved) {
  const QString own = student_file("vlastní.lisp", "(" + here() + " :LECTURE 3 :DEPENDS-ON NIL)");
  student_file("spolužák.lisp", "(" + here() + " :LECTURE 2 :DEPENDS-ON (\"vlastní\"))");
  open(own);
  attributes([&](FileAttributesInterface& d) {
    click(d.depends_on_button(Choice::Other));
    bool chose = false;
    on_next_modal<DependeesInterface>(
        [&](DependeesInterface* c) {
          chose = true;
          const QStringList offered = rows(c->candidates_pane());
          // Files of lectures up to 3 and of none, never of lecture 4, never the file itself.
          EXPECT_TRUE(offered.contains("utils.lisp"));
          EXPECT_TRUE(offered.contains("03_src.lisp"));
          EXPECT_TRUE(offered.contains("spolužák.lisp"));
          EXPECT_FALSE(offered.contains("04_src.lisp"));
          EXPECT_FALSE(offered.contains("vlastní.lisp"));
          EXPECT_FALSE(c->add_button()->isEnabled());
          // Both columns of every offered file show whole, with no sideways scrolling.
          EXPECT_LE(c->candidates_pane()->header()->length(), c->candidates_pane()->viewport()->width());

          select_rows(c->candidates_pane(), {"01_src.lisp", "02_src.lisp", "utils.lisp"});
          QTest::mouseClick(c->add_button(), Qt::LeftButton);
          EXPECT_EQ(rows(c->chosen_pane()), QStringList({"utils.lisp", "01_src.lisp", "02_src.lisp"}));
          // The first moved up stays; the first two moved down go below the third.
          select_rows(c->chosen_pane(), {"utils.lisp"});
          EXPECT_FALSE(c->up_button()->isEnabled());
          select_rows(c->chosen_pane(), {"utils.lisp", "01_src.lisp"});
          QTest::mouseClick(c->down_button(), Qt::LeftButton);
          EXPECT_EQ(rows(c->chosen_pane()), QStringList({"02_src.lisp", "utils.lisp", "01_src.lisp"}));
          // Dropped above the first row, the second becomes the first; the first dropped below
          // the last row becomes the last.
          QListWidget* right = c->chosen_pane();
          drag_chosen(*c, {"utils.lisp"}, right, right->visualItemRect(right->item(0)).topLeft() + QPoint(4, 1));
          EXPECT_EQ(rows(right), QStringList({"utils.lisp", "02_src.lisp", "01_src.lisp"}));
          drag_chosen(*c, {"utils.lisp"}, right, right->visualItemRect(right->item(2)).bottomLeft() + QPoint(4, -1));
          EXPECT_EQ(rows(right), QStringList({"02_src.lisp", "01_src.lisp", "utils.lisp"}));
          // Dropped on the left list, it is no longer chosen.
          drag_chosen(*c, {"01_src.lisp"}, c->candidates_pane(), QPoint(10, 10));
          EXPECT_EQ(rows(right), QStringList({"02_src.lisp", "utils.lisp"}));

          // A file that depends on this one would close a circle: refused, the chooser stays.
          select_rows(c->candidates_pane(), {"spolužák.lisp"});
          QTest::mouseClick(c->add_button(), Qt::LeftButton);
          std::string refused;
          answer_next(c, &refused);
          QTest::mouseClick(c->choose_button(), Qt::LeftButton);
          EXPECT_EQ(refused, "The dependencies would form a circle, so the course files could not be loaded.");
          EXPECT_TRUE(c->isVisible());
          select_rows(right, {"spolužák.lisp"});
          QTest::mouseClick(c->remove_button(), Qt::LeftButton);
          QTest::mouseClick(c->choose_button(), Qt::LeftButton);
          EXPECT_FALSE(c->isVisible());
        },
        &d);
    QTest::mouseClick(d.depends_on_button(), Qt::LeftButton);
    EXPECT_TRUE(chose);
    EXPECT_EQ(d.depends_on_pane()->text(), "02_src, utils");
    click(d.auto_load_checkbox());
    click(d.save_button());
  });
  ASSERT_TRUE(wait_until([&] { return first_line(own).find("utils") != std::string::npos; })) << first_line(own);
  EXPECT_EQ(first_line(own),
            "#| varnix-plist: (" + here() + " :LECTURE 3 :LOADP T :DEPENDS-ON (\"02_src\" \"utils\")) |#");
}

}  // namespace
