// The main window's settings: the preferences window and what its result asks of the window, and
// the rebuild on another course, year or lecture.
#include <QMessageBox>
#include <stdexcept>

#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/ide_preferences.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/preferences_interface.h"
#include "model/course_choice.h"

namespace ide {

void IdeInterface::preferences_callback() {
  PreferencesInterface dialog(backend_, this);
  const int ended = dialog.exec();
  if (ended != QDialog::Accepted || !dialog.result()) {
    // The dialog may have shown the theme chosen in its tab: the stored one comes back.
    update_element_theme_colors();
    return;
  }
  for (PreferencesType type : dialog.result()->types) apply_preference(type);
  if (dialog.result()->rebuild) ide_interface_rebuild();
}

void IdeInterface::apply_preference(PreferencesType type) {
  if (type != PreferencesType::Appearance) return;  // the rebuild does the work
  const QFont font = preference::editor_font_desc();
  for (ListenerEditor* l : listener_layout_->panes()) l->setFont(font);
  file_panes_->set_editor_font(font);
  helper_editor_->set_editor_font(font);
  update_element_theme_colors();
}

bool IdeInterface::ide_interface_rebuild() {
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
  const model::CourseSummaryData s = model::current_course_summary();
  rebuild(CourseSummary{QString::fromStdString(s.name), s.lecture, QString::fromStdString(s.lecture_title)});
  set_inspected_symbol(QString());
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
