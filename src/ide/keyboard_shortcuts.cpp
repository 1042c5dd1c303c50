/*
 * Binds keys to menu commands from text files that are parsed as data and not evaluated. The
 * folder is listed and sorted, each file is split into forms, and each form is checked in full
 * before the window's action gets its shortcut. A form that fails yields a reason, which is logged
 * and collected with file name and line while the loop goes on. Because the files are applied one
 * after another to the same actions, a later binding of a command replaces an earlier one.
 */
#include "ide/keyboard_shortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ide/ide_interface.h"
#include "ide/window_commands.h"
#include "shell/lisp_data.h"
#include "shell/paths.h"

namespace ide {
namespace fs = std::filesystem;

namespace {

// The key sequence of a text, when every key of it is one Qt knows.
std::optional<QKeySequence> key_sequence(const std::string& text) {
  // The portable form reads the same under every system language. A text such as "Ctrl+X, Ctrl+E"
  // gives two keys, and one unknown key among them rejects the whole sequence.
  const QKeySequence keys = QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
  if (keys.isEmpty()) return std::nullopt;
  for (int i = 0; i < keys.count(); ++i)
    if (keys[i].key() == Qt::Key_unknown) return std::nullopt;
  return keys;
}

// Why the form cannot be applied, or "" when it was.
std::string apply_form(IdeInterface& window, const shell::LispData& form) {
  // The checks run from the outside in: the list's length first, so that items[0] and items[1]
  // exist, then the type of each item, then its meaning.
  if (!form.is_list() || form.items().size() < 2 || form.items().size() > 3)
    return "not a list of a command, a key and optionally :GLOBAL: " + form.print();
  const auto& items = form.items();
  if (!items[0].is_string()) return "the command is not a text: " + items[0].print();
  if (!items[1].is_string()) return "the key is not a text: " + items[1].print();
  if (items.size() == 3 && !(items[2].is_keyword() && items[2].symbol_name() == "GLOBAL"))
    return "the only scope is :GLOBAL, not " + items[2].print();
  const std::optional<CommandId> command = command_by_title(QString::fromStdString(items[0].text()));
  if (!command) return "no command is named " + items[0].print();
  const std::optional<QKeySequence> keys = key_sequence(items[1].text());
  if (!keys) return "not a key sequence: " + items[1].print();
  // The action is touched after every check has passed, so a rejected form leaves the command's
  // former shortcut in place.
  window.action(*command)->setShortcut(*keys);
  return {};
}

}  // namespace

ShortcutLoad load_shortcut_file(IdeInterface& window, const fs::path& file) {
  ShortcutLoad load;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto skip = [&](std::size_t line, const std::string& why) {
    load.skipped.push_back(file.filename().string() + ":" + std::to_string(line) + ": " + why);
    std::fprintf(stderr, "varnix: shortcut skipped: %s\n", load.skipped.back().c_str());
  };
  // Tests the opening of the file. An empty file sets a failure flag on the text stream and not on
  // this one, so it counts as readable and yields no forms.
  if (!in) {
    skip(1, "the file cannot be read");
    return load;
  }
  for (const shell::DataForm& f : shell::read_lisp_data_forms(text.str())) {
    if (!f.data) {
      skip(f.line, f.error);
    } else if (!f.data->is_nil()) {  // an empty form is no binding
      const std::string why = apply_form(window, *f.data);
      if (why.empty()) ++load.applied;
      else skip(f.line, why);
    }
  }
  return load;
}

ShortcutLoad load_keyboard_shortcuts(IdeInterface& window, const fs::path& directory) {
  ShortcutLoad all;
  // The error code replaces exceptions: a folder that can be neither made nor listed ends the loop
  // at once and gives an empty result.
  std::error_code ec;
  fs::create_directories(directory, ec);
  std::vector<fs::path> files;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    // Through unsigned char because tolower() is undefined for negative values; ".LISP" is
    // accepted as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".lisp" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Directory order is unspecified. Sorted, "b.lisp" is applied after "a.lisp" and wins where both
  // bind the same command.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    ShortcutLoad one = load_shortcut_file(window, f);
    all.applied += one.applied;
    all.skipped.insert(all.skipped.end(), one.skipped.begin(), one.skipped.end());
  }
  return all;
}

ShortcutLoad load_keyboard_shortcuts(IdeInterface& window) {
  return load_keyboard_shortcuts(window, shell::local_sync_path(shell::Path::relative("shortcuts/")).to_local());
}

}  // namespace ide
