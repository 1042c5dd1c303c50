/*
 * Expands the preference table three times: into a list of descriptors, into an enum of positions
 * in that list, and into a getter and setter per entry. An accessor picks its descriptor by
 * position; the descriptor splits its address into groups and name and passes the call to the
 * store. Building the list, on the first call of all(), also registers the renamed keys for
 * migration.
 */
#include "shell/preferences_accessors.h"

#include <cctype>

namespace prefs {

const char* const ide_interface_default_toolbar_states =
    "(:ITEMS (EVALUATE EVALUATE-ALL LOAD-FILES :SPACE TRACE UNTRACE FIND-SOURCE :SPACE HISTORY-FORTH "
    "HISTORY-BACK :SPACE TOGGLE-FILE-TREE TOGGLE-LEI))";
const char* const ide_editor_listener_default_ratios = "(200 100)";
const char* const default_sample_code_text =
    "(defun pt-dist (ax ay bx by)\n"
    "  (let ((xlen (- ax bx))\n"
    "        (ylen (- ay by)))\n"
    "    (sqrt (+ (* xlen xlen)\n"
    "             (* ylen ylen)))))";
// The toolkit's stock fixed-width system font; the windows resolve it to a real font.
const char* const default_editor_font_desc = ":SYSTEM-FIXED-FONT";

namespace {

using shell::current_academic_year;

LispData D(const char* text) { return shell::read_lisp_data(text); }

std::string lisp_accessor_name(const char* accessor) {
  std::string out = "+";
  // toupper is undefined for negative char values, hence the cast.
  for (const char* p = accessor; *p; ++p)
    out += *p == '_' ? '-' : char(std::toupper(static_cast<unsigned char>(*p)));
  return out + "+";
}

}  // namespace

shell::PreferencePath Preference::path() const { return shell::path_and_name_to_path_plus_name(path_and_name).first; }
std::string Preference::name() const { return shell::path_and_name_to_path_plus_name(path_and_name).second; }

// The default is computed on each read, even when a stored value then wins, so it can follow
// something that changes, such as the current year.
LispData Preference::read() const { return shell::user_preference_with_default(path(), name(), default_value()); }

void Preference::write(const LispData& value) const { shell::set_user_preference_with_default(value, path(), name()); }

const std::vector<Preference>& all() {
  static const std::vector<Preference> table = [] {
    std::vector<Preference> t;
// The default sits in a lambda without captures, which converts to the plain function pointer and
// delays evaluation until it is called.
#define VX_DESCRIBE_PREFERENCE(accessor, path_and_name, default_expression, old_path) \
  t.push_back(Preference{#accessor, lisp_accessor_name(#accessor), path_and_name,      \
                         [] { return LispData(default_expression); }, old_path});
    VX_PREFERENCES(VX_DESCRIBE_PREFERENCE)
#undef VX_DESCRIBE_PREFERENCE
    for (const Preference& p : t)
      if (p.old_path_and_name) shell::add_defpref_old_path(p.old_path_and_name, p.path_and_name);
    return t;
  }();
  return table;
}

const Preference* find(std::string_view path_and_name) {
  for (const Preference& p : all())
    if (path_and_name == p.path_and_name) return &p;
  return nullptr;
}

namespace {
// The same table in the same order gives the numbers, so each index is that entry's place in
// all().
enum Index {
#define VX_INDEX_PREFERENCE(accessor, path_and_name, default_expression, old_path) index_##accessor,
  VX_PREFERENCES(VX_INDEX_PREFERENCE)
#undef VX_INDEX_PREFERENCE
};
}  // namespace

#define VX_DEFINE_PREFERENCE(accessor, path_and_name, default_expression, old_path)        \
  LispData accessor() { return all()[index_##accessor].read(); }                          \
  void set_##accessor(const LispData& value) { all()[index_##accessor].write(value); }
VX_PREFERENCES(VX_DEFINE_PREFERENCE)
#undef VX_DEFINE_PREFERENCE

}  // namespace prefs
