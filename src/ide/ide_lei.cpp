// The main window's wiring of the language-elements panel: its callbacks (show a source, send a
// value to the listener, show a warning) and the window-side commands on elements.
#include <QTimer>

#include "ide/code_editor.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/lei_commands.h"
#include "model/value_inspection.h"

namespace ide {

void IdeInterface::connect_lei() {
  lei_->set_find_source_callback([this](const model::ElementSource& source) { show_element_source(source); });
  lei_->set_put_to_listener_callback([this](const model::Handle& value) {
    write_to_listener({model::put_value_to_listener(value)});
    lei_->redisplay(true);
  });
  lei_->set_warning_callback([this](const QString& warning) {
    write_to_listener({warning.toStdString()}, model::OutputKind::Warning);
  });
  connect(lei_, &LanguageElementsInterface::commands_changed, this, [this] { update_command_states(); });
  lei_commands_ = std::make_unique<LeiCommands>(*this, *lei_);
  set_element_commands(lei_commands_.get());
}

void IdeInterface::show_element_source(const model::ElementSource& source) {
  CodeEditor* editor = open_file(QString::fromStdString(source.path));
  if (!editor) return;
  // The student may have edited the file since the definition was evaluated: its form is looked
  // for in the editor's text first, the interval of the evaluation is the fallback.
  std::optional<std::pair<int, int>> interval = model::definition_in_text(
      source.element, editor->text_utf8(), source.interval ? std::optional<int>(source.interval->first) : std::nullopt);
  if (!interval) interval = source.interval;
  if (interval) {
    const int start = editor->byte_position(interval->first);
    const int end = editor->byte_position(interval->second);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
  }
  editor->setFocus();
}

}  // namespace ide
