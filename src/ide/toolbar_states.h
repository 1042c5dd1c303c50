#pragma once
// The toolbar's stored arrangement ("Toolbar States"): a plist whose :ITEMS are button names and
// keywords such as :SPACE for a gap.
#include <QStringList>

#include "shell/lisp_data.h"

namespace ide {

// IDE-INTERFACE-TOOLBAR-STATES of a stored value: the :ITEMS list without symbols that name no
// button (keywords such as :SPACE stay); anything unusable gives the defaults.
shell::LispData ide_interface_toolbar_states(const shell::LispData& stored);
// The item names of a states value, ":SPACE" for a gap.
QStringList toolbar_state_items(const shell::LispData& states);
shell::LispData toolbar_states_of(const QStringList& items);

}  // namespace ide
