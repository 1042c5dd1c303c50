// The main window's visited history: visits recorded as the file panes switch and nodes are
// shown, "Previous File" and "Next File" showing a node without recording it.
#include <QFileInfo>

#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/ide_interface.h"

namespace ide {

void IdeInterface::note_visit(const QString& node) {
  if (visits_.note(node)) update_command_states();
}

void IdeInterface::history_step(bool back) {
  // A deleted file is dropped; folders and other nodes stay.
  const auto gone = [](const QString& node) { return !folder_node_p(node) && !QFileInfo(node).isFile(); };
  if (std::optional<QString> node = visits_.step(back, gone)) show_visited_node(*node);
  update_command_states();
}

void IdeInterface::show_visited_node(const QString& node) {
  const bool was = visits_.recording_p();
  visits_.set_recording(false);
  show_node(node);
  file_tree_->select_node(node);
  visits_.set_recording(was);
}

void IdeInterface::clear_visited_history() {
  visits_.clear(file_panes_->current_file());
  update_command_states();
}

}  // namespace ide
