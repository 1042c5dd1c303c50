// The main window rebuilt for another course, year or lecture: unsaved work saved (or given up
// by the student), the course made behind the progress dialog, the panes refilled for it.
#include <QFileInfo>
#include <QMessageBox>
#include <stdexcept>

#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_layout.h"
#include "model/course_choice.h"

namespace ide {

// Refills the panels that outlive a course rather than making new ones. The visited history
// restarts from the file the panes show at this moment, which is why ide_interface_rebuild()
// empties them first. The panel gets redisplay(true) because without a refresh the browser would
// keep listing the old course's elements.
void IdeInterface::rebuild(const CourseSummary& course) {
  listener_layout_->reinit();
  file_tree_->refresh();
  clear_visited_history();
  editor_area_->setCurrentWidget(editor_column_);
  update_interface_for_current_lecture(course);
  lei_->redisplay(true);
  update_element_theme_colors();
  install_course_callbacks();
  write_messages_to_listener();
}

// A successful save_all() answers without a question. After a failed one the box names just the
// editors that are still changed, so files saved in the same attempt are not listed.
bool IdeInterface::unsaved_changes_may_go() {
  if (file_panes_->save_all()) return true;
  QStringList names;
  for (CodeEditor* e : file_panes_->editors())
    if (e->changed_p()) names << QFileInfo(e->file()).fileName();
  QMessageBox box(QMessageBox::Warning, "VX Varnix",
                  QString("The changes of %1 could not be saved. Close anyway and lose them?").arg(names.join(", ")),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("unsaved-changes");
  box.setAccessibleName("Unsaved changes");
  // File names go into the text as they are; plain text keeps Qt from reading one that contains
  // markup as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool IdeInterface::ide_interface_rebuild() {
  // Asked before the panes are emptied, since emptying them drops the editors whose changes are in
  // question.
  if (!unsaved_changes_may_go()) return false;
  file_panes_->closing();
  file_panes_->set_files({});
  std::optional<std::string> file;
  try {
    file = model::make_new_course();
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, "VX Varnix",
                    QString("The course could not be made: %1").arg(QString::fromStdString(e.what())),
                    QMessageBox::Ok, this);
    box.setObjectName("rebuild-error");
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
  }
  // Read after make_new_course() has returned, so the summary describes the new course and not the
  // one just left.
  const model::CourseSummaryData s = model::current_course_summary();
  rebuild(CourseSummary{QString::fromStdString(s.name), s.lecture, QString::fromStdString(s.lecture_title)});
  set_inspected_symbol(QString());
  // A course may come without a file to open; the editor is then hidden instead of standing empty.
  if (file) {
    open_file(QString::fromStdString(*file));
  } else {
    set_editor_visible_p(false);
  }
  Q_EMIT rebuilt();
  check_focus();
  update_command_states();
  return true;
}

}  // namespace ide
