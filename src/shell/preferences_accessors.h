#pragma once
// DEFPREF for C++: one accessor pair per preference of preferences_table.h, e.g.
// prefs::appearance_theme() and prefs::set_appearance_theme(v). Reads go to the store every time
// (nothing is cached); a preference never written reads as its default.
#include <string>
#include <string_view>
#include <vector>

#include "shell/preferences.h"
#include "shell/preferences_table.h"

namespace prefs {

using shell::LispData;

// Default values named in the table.
extern const char* const ide_interface_default_toolbar_states;  // *IDE-INTERFACE-DEFAULT-TOOLBAR-STATES*
extern const char* const ide_editor_listener_default_ratios;    // *IDE-EDITOR-LISTENER-DEFAULT-RATIOS*
extern const char* const default_sample_code_text;              // *DEFAULT-SAMPLE-CODE-TEXT*
extern const char* const default_editor_font_desc;              // *DEFAULT-EDITOR-FONT-DESC*

struct Preference {
  const char* accessor;        // C++ name: "appearance_theme"
  std::string lisp_accessor;   // "+APPEARANCE-THEME+"
  const char* path_and_name;   // "CL-USER/Appearance/Theme"
  LispData (*default_value)();
  const char* old_path_and_name;  // nullptr when none
  shell::PreferencePath path() const;
  std::string name() const;
  LispData read() const;
  void write(const LispData& value) const;
};

const std::vector<Preference>& all();
const Preference* find(std::string_view path_and_name);

#define VX_DECLARE_PREFERENCE(accessor, path_and_name, default_value, old_path) \
  LispData accessor();                                                         \
  void set_##accessor(const LispData& value);
VX_PREFERENCES(VX_DECLARE_PREFERENCE)
#undef VX_DECLARE_PREFERENCE

}  // namespace prefs
