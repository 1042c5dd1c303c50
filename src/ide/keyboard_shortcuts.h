#pragma once
// Keyboard shortcut files: "*.lisp" files in the mirror's "shortcuts/" folder, read as data only.
// Each form is (command key) with a menu command's title and a key sequence in the portable form
// Qt writes ("Ctrl+Shift+E", "Ctrl+X, Ctrl+E"), optionally followed by the scope :GLOBAL. A form
// that names no command, no valid key or cannot be read is skipped with a log line; the files'
// other forms still apply and the start-up never stops for them.
#include <filesystem>
#include <string>
#include <vector>

namespace ide {

class IdeInterface;

struct ShortcutLoad {
  int applied = 0;
  std::vector<std::string> skipped;  // one line each: "file:line: why"
};

// LOAD-SHORTCUT-FILE.
ShortcutLoad load_shortcut_file(IdeInterface& window, const std::filesystem::path& file);
// LOAD-KEYBOARD-SHORTCUTS: every "*.lisp" file of the folder (created when missing) in name order;
// by default the local mirror's "shortcuts/".
ShortcutLoad load_keyboard_shortcuts(IdeInterface& window);
ShortcutLoad load_keyboard_shortcuts(IdeInterface& window, const std::filesystem::path& directory);

}  // namespace ide
