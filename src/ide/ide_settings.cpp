// The main window's settings: the preferences window and what its result asks of the window (the
// rebuild is ide_rebuild.cpp).
#include "ide/code_editor.h"
#include "ide/file_switchable_layout.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/ide_preferences.h"
#include "ide/listener_editor.h"
#include "ide/listener_layout.h"
#include "ide/preferences_interface.h"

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

}  // namespace ide
