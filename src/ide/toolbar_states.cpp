/*
 * Converts the toolbar's arrangement between its stored property list and a flat list of item
 * names, and cleans a stored value before use, with the defaults as fallback.
 */
#include "ide/toolbar_states.h"

#include "ide/window_commands.h"
#include "shell/preferences_accessors.h"

namespace ide {

using shell::LispData;

LispData ide_interface_toolbar_states(const LispData& stored) {
  const LispData defaults = shell::read_lisp_data(prefs::ide_interface_default_toolbar_states);
  if (!stored.is_list()) return defaults;
  const std::vector<LispData>& plist = stored.items();
  // Keys sit at even positions, each followed by its value. Testing i + 1 leaves out a last key
  // without a value and copes with an empty list.
  for (std::size_t i = 0; i + 1 < plist.size(); i += 2) {
    if (!plist[i].is_keyword() || plist[i].symbol_name() != "ITEMS") continue;
    if (!plist[i + 1].is_list()) return defaults;
    std::vector<LispData> items;
    for (const LispData& item : plist[i + 1].items()) {
      if (item.is_keyword()) items.push_back(item);
      else if (item.is_symbol() && toolbar_command(QString::fromStdString(item.symbol_name()))) items.push_back(item);
      // any other symbol names no button and goes; other data are not items at all
    }
    // The other keys of the plist are carried over; just the value of the first :ITEMS is
    // replaced.
    std::vector<LispData> out = plist;
    out[i + 1] = LispData::list(items);
    return LispData::list(out);
  }
  return defaults;
}

// Filters nothing, so names without a button come through unless the value went through
// ide_interface_toolbar_states() first.
QStringList toolbar_state_items(const LispData& states) {
  QStringList out;
  if (!states.is_list()) return out;
  const std::vector<LispData>& plist = states.items();
  for (std::size_t i = 0; i + 1 < plist.size(); i += 2) {
    if (!plist[i].is_keyword() || plist[i].symbol_name() != "ITEMS" || !plist[i + 1].is_list()) continue;
    for (const LispData& item : plist[i + 1].items())
      out << (item.is_keyword() ? ":" : "") + QString::fromStdString(item.symbol_name());
  }
  return out;
}

LispData toolbar_states_of(const QStringList& items) {
  std::vector<LispData> list;
  for (const QString& item : items) {
    // The leading colon decides the kind: ":SPACE" becomes the keyword SPACE, and
    // toolbar_state_items() puts the colon back.
    if (item.startsWith(':')) list.push_back(LispData::keyword(item.mid(1).toStdString()));
    else list.push_back(LispData::symbol(item.toStdString()));
  }
  return LispData::list({LispData::keyword("ITEMS"), LispData::list(list)});
}

}  // namespace ide
