// What the enabling rules of the window's commands look at, read from the window's panes now.
#include <QApplication>

#include "ide/code_editor.h"
#include "ide/command_actions.h"
#include "ide/edit_commands.h"
#include "ide/file_switchable_layout.h"
#include "ide/file_tree.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"

namespace ide {

// Builds a fresh snapshot on each call. update_command_states() applies it to the actions and the
// can_..._p() tests pass it to command_enabled_p(), so both judge by the same facts.
CommandContext IdeInterface::command_context() const {
  using Panel = CommandContext::Panel;
  // No editor gives an empty optional, which the rules can tell apart from an editor that is
  // read-only.
  auto editor_of = [](const CodeEditor* e) -> std::optional<CommandContext::Editor> {
    if (!e) return std::nullopt;
    return CommandContext::Editor{.read_only = e->read_only_reason() != model::ReadOnlyReason::None,
                                  .compilable = e->cannot_compile_reason() == model::CannotCompileReason::None};
  };
  CommandContext c;
  c.current_editor = editor_of(current_editor());
  c.editor_area_shown = editor_visible_p();
  c.editor_column_shown = file_panes_visible_p();
  // This is the tracker's record, which is null while the window is inactive, not necessarily the
  // widget Qt reports.
  QWidget* focused = focus_->focused_panel();
  c.focused_editor = editor_of(qobject_cast<CodeEditor*>(focused));
  // The null tests matter: without them, no focus and no listener would compare equal and yield
  // Panel::Listener.
  c.focused_panel = c.focused_editor                       ? Panel::Editor
                    : focused && focused == listener()     ? Panel::Listener
                    : focused && focused == file_tree_     ? Panel::FileTree
                    : focused && focused == lei_           ? Panel::Lei
                                                           : Panel::None;
  // Takes the actual focus widget, since a text field outside the tracked panels may have the
  // focus.
  c.focused_text = text_pane_state(QApplication::focusWidget());
  if (ListenerEditor* l = listener()) {
    c.listener_focused = l->hasFocus();
    c.listener_older_input = l->history_back_p();
    c.listener_newer_input = l->history_forth_p();
  }
  // Without element commands these four fields keep their defaults.
  if (element_commands_) {
    c.trace_possible = element_commands_->trace_enabled_p();
    c.untrace_possible = element_commands_->untrace_enabled_p();
    c.find_source_possible = element_commands_->find_source_enabled_p();
    c.elements_to_undefine = element_commands_->elements_to_undefine();
  }
  c.visited_past = !visits_.past().empty();
  c.visited_future = !visits_.future().empty();
  c.file_tree_shown = file_tree_visible_p();
  c.lei_shown = lei_visible_p();
  c.toolbar_shown = toolbar_visible_p();
  c.minimized = isMinimized();
  // Tells whether a dialog function has been set, not whether a dialog is open.
  c.file_attributes_dialog = static_cast<bool>(file_attributes_dialog_);
  c.hooked = commands_->hooked();
  c.teacher_mode = commands_->teacher_mode();
  return c;
}

}  // namespace ide
