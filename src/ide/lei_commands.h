#pragma once
// The main window's side of Trace, Untrace, Find Source and Undefine: what they act on depends on
// the focused panel (the symbol selected in the focused code editor, or the elements selected in
// the language-elements panel when it has the focus).
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"

namespace ide {

class LeiCommands : public ElementCommands {
 public:
  LeiCommands(IdeInterface& window, LanguageElementsInterface& panel) : window_(window), panel_(panel) {}

  // IDE-INTERFACE-TOOLBAR-ELEMENTS and IDE-INTERFACE-PREPARE-LEI-ELEMENTS.
  LanguageElementsInterface::Elements toolbar_elements() const;
  bool prepare_lei_elements();
  bool lei_has_focus_p() const;

  bool trace_enabled_p() override;
  bool untrace_enabled_p() override;
  bool find_source_enabled_p() override;
  void trace() override;
  void untrace() override;
  void find_source() override;
  QStringList elements_to_undefine() override;
  void undefine() override;
  void set_elements_for_symbol(const QString& symbol) override;

 private:
  std::optional<std::string> editor_symbol() const;

  IdeInterface& window_;
  LanguageElementsInterface& panel_;
};

}  // namespace ide
