// INSPECTED-SYMBOL: the symbol the editors and the listener report at the cursor; its syntax goes
// to the helper line and its elements to the Code menu's commands and the language-elements panel.
#include "ide/helper_line.h"
#include "ide/ide_interface.h"

namespace ide {

void IdeInterface::set_inspected_symbol(const QString& symbol, bool operatorp) {
  inspected_symbol_ = symbol;
  if (operatorp) {
    if (std::optional<std::string> syntax = backend_.symbol_syntax(symbol.toStdString()))
      helper_editor_->set_message(QString("Syntax of %1 is %2").arg(symbol, QString::fromStdString(*syntax)));
  }
  if (element_commands_) element_commands_->set_elements_for_symbol(symbol);
  update_command_states();
}

}  // namespace ide
