/*
 * Decides what the window's element commands act on and passes them to the panel. A symbol
 * selected in the focused current editor comes first, then the panel's own targets if it has the
 * focus. The enabling tests look these elements up without changing the panel, while trace(),
 * untrace() and find_source() first make them the panel's current elements.
 */
#include "ide/lei_commands.h"

#include "ide/code_editor.h"
#include "ide/elements_browser.h"

namespace ide {

std::optional<std::string> LeiCommands::editor_symbol() const {
  auto* editor = qobject_cast<CodeEditor*>(window_.focused_panel());
  // The focused panel must be the current editor itself; a selection in an editor without the
  // focus does not count.
  if (!editor || editor != window_.current_editor() || !editor->selected_symbol_p()) return std::nullopt;
  return editor->selected_symbol();
}

bool LeiCommands::lei_has_focus_p() const {
  return window_.lei_visible_p() && window_.focused_panel() == &panel_;
}

LanguageElementsInterface::Elements LeiCommands::toolbar_elements() const {
  if (std::optional<std::string> symbol = editor_symbol())
    return panel_.browser_pane()->unified(model::symbol_elements(*symbol));
  if (lei_has_focus_p()) return panel_.target_elements();
  return {};
}

bool LeiCommands::prepare_lei_elements() {
  if (std::optional<std::string> symbol = editor_symbol()) {
    // Stored without a history entry, so running a command on an editor symbol adds no step to
    // Previous.
    panel_.set_elements(model::symbol_elements(*symbol), false);
    return true;
  }
  return lei_has_focus_p() && !panel_.target_elements().empty();
}

bool LeiCommands::trace_enabled_p() {
  // One untraced element is enough: with one traced and one untraced element, both Trace and
  // Untrace are enabled.
  for (const model::ElementRow& r : toolbar_elements())
    if (r.traceable && !r.traced) return true;
  return false;
}

bool LeiCommands::untrace_enabled_p() {
  for (const model::ElementRow& r : toolbar_elements())
    if (r.traceable && r.traced) return true;
  return false;
}

bool LeiCommands::find_source_enabled_p() {
  if (!panel_.has_find_source_callback()) return false;
  for (const model::ElementRow& r : toolbar_elements())
    if (r.lisp_source) return true;
  return false;
}

void LeiCommands::trace() {
  if (prepare_lei_elements()) panel_.trace_click();
}

void LeiCommands::untrace() {
  if (prepare_lei_elements()) panel_.untrace_click();
}

void LeiCommands::find_source() {
  if (prepare_lei_elements()) panel_.find_source_click();
}

QStringList LeiCommands::elements_to_undefine() {
  QStringList titles;
  // Unlike the other commands, Undefine ignores a symbol selected in the editor and needs the
  // focus in the panel.
  if (!lei_has_focus_p()) return titles;
  for (const model::ElementRow& r : panel_.elements_to_undefine()) titles << QString::fromStdString(r.title);
  return titles;
}

void LeiCommands::undefine() { panel_.undefine_click(); }

void LeiCommands::set_elements_for_symbol(const QString& symbol) { panel_.set_elements_for_symbol(symbol); }

}  // namespace ide
