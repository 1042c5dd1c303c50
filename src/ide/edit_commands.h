#pragma once
// The Edit menu's toolkit actions (Cut, Copy, Paste, Select All, Undo) on whatever text pane has
// the keyboard focus: a code editor or the listener, a plain text field, a line edit.
#include <optional>

#include "ide/window_commands.h"

class QWidget;

namespace ide {

// What the pane offers now; none when it is no text pane.
std::optional<CommandContext::TextPane> text_pane_state(const QWidget* pane);
// Runs Cut, Copy, Paste, Select All or Undo on the pane; any other command does nothing.
void text_pane_run(QWidget* pane, CommandId command);

}  // namespace ide
