#pragma once
// The preferences store: named values in a per-user store (QSettings, INI format), each with a
// default that applies while nothing is stored. Values are kept as printed Lisp data and read back
// as the same data, with the data-only reader of lisp_data.h.
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/lisp_data.h"

namespace shell {

using shell::LispData;
using PreferencePath = std::vector<std::string>;

// The product key of all our preferences (:VX-VARNIX) and the one of the previous version.
inline constexpr const char* kProduct = "VX-VARNIX";

class PreferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a product's store lives: ".vx-varnix" then "2.0" (organisation, application).
void set_product_path(std::string_view product, const std::vector<std::string>& product_path);
std::vector<std::string> product_path(std::string_view product);
// The INI file of a product path: <config location>/.vx-varnix/2.0.ini.
std::string preferences_file(const std::vector<std::string>& product_path);

// The store's three operations. A read of a corrupt value logs it and answers "nothing stored".
// Writing and removing sync the store at once and throw PreferenceError when that fails.
std::optional<LispData> preference_read(const PreferencePath& path, const std::string& name,
                                        std::string_view product = kProduct);
void preference_write(const LispData& value, const PreferencePath& path, const std::string& name,
                      std::string_view product = kProduct);
void preference_remove(const PreferencePath& path, const std::string& name, std::string_view product = kProduct);

// USER-PREFERENCE-WITH-DEFAULT and its setter.
LispData user_preference_with_default(const PreferencePath& path, const std::string& name,
                                      const LispData& default_value = {}, std::string_view product = kProduct);
LispData set_user_preference_with_default(const LispData& value, const PreferencePath& path,
                                          const std::string& name, std::string_view product = kProduct);

// PATH-AND-NAME->PATH+NAME: "CL-USER/Appearance/Theme" -> (("CL-USER" "Appearance") "Theme");
// a text without "/" gives an empty path.
std::pair<PreferencePath, std::string> path_and_name_to_path_plus_name(std::string_view path_and_name);

// *DEFPREF-OLD-PATHS*: (old . new) path-and-name pairs still to migrate, in declaration order.
std::vector<std::pair<std::string, std::string>>& defpref_old_paths();
void add_defpref_old_path(const std::string& old_path, const std::string& new_path);
bool defpref_old_paths_migrated_p();  // *DEFPREF-OLD-PATHS-MIGRATED-P*

// INIT-PREFERENCES: product path, the one-time copy from the previous version, the one-time
// migration of old keys. Called once at start-up before any preference is read.
void init_preferences();
void migrate_defpref_old_paths();

// CURRENT-ACADEMIC-YEAR: the calendar year from September on, the year before until August.
int current_academic_year();
// The clock it reads (the system clock unless replaced, e.g. by a test travelling in time).
void set_clock(std::function<std::time_t()> clock);
int academic_year_of(int calendar_year, int month);  // month 1..12

}  // namespace shell
