/*
 * Stores named preferences as printed Lisp text in an INI file per product and brings values of an
 * earlier version and renamed keys into it. Each read or write builds a slash-separated key, looks
 * up the product's path, opens a short-lived QSettings on the resulting file and, after a change,
 * syncs it and turns a failure into PreferenceError. init_preferences comes before other use: it
 * sets the product path, collects the renamed pairs, moves a damaged file aside, then copies and
 * migrates. The academic year at the end comes from a replaceable clock.
 */
#include "shell/preferences.h"

#include "shell/preferences_accessors.h"
#include "shell/user_warning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace shell {
namespace {

std::mutex product_mutex;
// A function-local static exists from its first use, so static initialisers elsewhere may call in.
// std::less<> lets find take a string_view without building a string.
std::map<std::string, std::vector<std::string>, std::less<>>& product_paths() {
  static std::map<std::string, std::vector<std::string>, std::less<>> paths = {
      {kProduct, {".vx-varnix", "2.0"}}};
  return paths;
}

const std::vector<std::string> kOldProductPath = {".vx-varnix", "1.2"};
const char* const kCopiedOldPreferences = "copied-old-preferences";

std::string printed_address(const PreferencePath& path, const std::string& name) {
  std::string out;
  for (const std::string& p : path) out += p + "/";
  return out + name;
}

// A slash inside a part would blur the key: group "A/B" with name "C" would land on the same key
// as groups "A" and "B" with name "C".
void check_component(const std::string& part, const char* what) {
  if (part.empty()) throw PreferenceError(std::string("A preference ") + what + " may not be empty. ");
  if (part.find_first_of("/\\") != std::string::npos)
    throw PreferenceError(std::string("A preference ") + what + " may not contain \"/\" or \"\\\": \"" + part + "\". ");
}

QString settings_key(const PreferencePath& path, const std::string& name) {
  for (const std::string& p : path) check_component(p, "group name");
  check_component(name, "name");
  return QString::fromStdString(printed_address(path, name));
}

std::unique_ptr<QSettings> open_store(const std::vector<std::string>& product_path) {
  return std::make_unique<QSettings>(QString::fromStdString(preferences_file(product_path)), QSettings::IniFormat);
}

std::unique_ptr<QSettings> open_store(std::string_view product) { return open_store(shell::product_path(product)); }

// setValue and remove only change memory; whether the file could be written shows in status()
// after sync().
void sync_or_throw(QSettings& s) {
  s.sync();
  if (s.status() != QSettings::NoError)
    throw PreferenceError("Could not save the preferences in \"" + s.fileName().toStdString() + "\". ");
}

// QSettings hands back a text with commas as a list when it was written unquoted by hand.
std::string stored_text(const QVariant& v) {
  // An unquoted (1, 2) arrives as the items "(1" and "2)"; joining them gives "(1, 2)" again.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
  return v.toString().toStdString();
}

void log_problem(const std::string& text) { std::fprintf(stderr, "varnix: %s\n", text.c_str()); }

std::vector<std::pair<std::string, std::string>>& old_path_list() {
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}
bool old_paths_migrated = false;

}  // namespace

void set_product_path(std::string_view product, const std::vector<std::string>& path) {
  std::lock_guard<std::mutex> lock(product_mutex);
  product_paths()[std::string(product)] = path;
}

std::vector<std::string> product_path(std::string_view product) {
  std::lock_guard<std::mutex> lock(product_mutex);
  auto it = product_paths().find(product);
  if (it == product_paths().end())
    throw PreferenceError("Unknown preferences product :" + std::string(product) + ". ");
  return it->second;
}

std::string preferences_file(const std::vector<std::string>& path) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QString file = dir;
  for (std::size_t i = 0; i < path.size(); ++i)
    file += "/" + QString::fromStdString(path[i]) + (i + 1 == path.size() ? ".ini" : "");
  return QDir::cleanPath(file).toStdString();
}

// Three cases answer nullopt: a store in error, a missing key and text the Lisp reader rejects. A
// bad group name or an unknown product still throws PreferenceError.
std::optional<LispData> preference_read(const PreferencePath& path, const std::string& name,
                                        std::string_view product) {
  QString key = settings_key(path, name);
  auto store = open_store(product);
  if (store->status() != QSettings::NoError) {
    log_problem("The preferences file \"" + store->fileName().toStdString() + "\" cannot be read; using defaults.");
    return std::nullopt;
  }
  QVariant v = store->value(key);
  if (!v.isValid()) return std::nullopt;
  std::string text = stored_text(v);
  try {
    return shell::read_lisp_data(text);
  } catch (const shell::LispReadError& e) {
    log_problem("The preference \"" + printed_address(path, name) + "\" holds unreadable data (" + e.what() +
                "); using its default.");
    return std::nullopt;
  }
}

void preference_write(const LispData& value, const PreferencePath& path, const std::string& name,
                      std::string_view product) {
  QString key = settings_key(path, name);
  auto store = open_store(product);
  store->setValue(key, QString::fromStdString(value.print()));
  sync_or_throw(*store);
}

// QSettings::remove also drops the keys below the given one: removing "A/B" takes "A/B/C" with it.
void preference_remove(const PreferencePath& path, const std::string& name, std::string_view product) {
  QString key = settings_key(path, name);
  auto store = open_store(product);
  store->remove(key);
  sync_or_throw(*store);
}

LispData user_preference_with_default(const PreferencePath& path, const std::string& name,
                                      const LispData& default_value, std::string_view product) {
  std::optional<LispData> v = preference_read(path, name, product);
  return v ? *v : default_value;
}

LispData set_user_preference_with_default(const LispData& value, const PreferencePath& path,
                                          const std::string& name, std::string_view product) {
  preference_write(value, path, name, product);
  return value;
}

// "A/B/C" is cut at positions 1 and 3, leaving "C" as the name. A trailing or doubled slash yields
// an empty part, which settings_key rejects later.
std::pair<PreferencePath, std::string> path_and_name_to_path_plus_name(std::string_view text) {
  PreferencePath parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return {parts, std::string(text.substr(start))};
}

std::vector<std::pair<std::string, std::string>>& defpref_old_paths() {
  prefs::all();  // the table's declarations add their pairs
  return old_path_list();
}

void add_defpref_old_path(const std::string& old_path, const std::string& new_path) {
  if (old_paths_migrated) return;
  auto pair = std::make_pair(old_path, new_path);
  // Takes the list directly: this runs while prefs::all() is still building its static table, and
  // defpref_old_paths() would enter that initialisation again.
  auto& pairs = old_path_list();
  if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
}

bool defpref_old_paths_migrated_p() { return old_paths_migrated; }

// Each value is written under its new name before the old key goes, so an interruption leaves it
// under at least one of them. A repeated run skips pairs already moved, because their old key
// reads as nothing.
void migrate_defpref_old_paths() {
  const auto pairs = defpref_old_paths();
  for (const auto& [old_text, new_text] : pairs) {
    auto [old_path, old_name] = path_and_name_to_path_plus_name(old_text);
    std::optional<LispData> v = preference_read(old_path, old_name);
    if (!v) continue;
    auto [new_path, new_name] = path_and_name_to_path_plus_name(new_text);
    preference_write(*v, new_path, new_name);
    preference_remove(old_path, old_name);
  }
}

namespace {

void init_stored_preferences();

// A preferences file that cannot be read (random bytes, zeros after a crash, a folder in its
// place) is renamed, never overwritten or deleted, and the program starts with the defaults.
void set_aside_damaged_store(const std::vector<std::string>& product_path) {
  const QString file = QString::fromStdString(preferences_file(product_path));
  QFileInfo info(file);
  // exists() follows links and is false for a dangling one; the second test keeps such a link from
  // passing as "no file yet".
  if (!info.exists() && !info.isSymLink()) return;
  bool damaged = !info.isFile();
  if (!damaged) {
    // The store is UTF-8 text: a NUL byte or a byte sequence that is not UTF-8 means damage.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
      damaged = true;
    } else {
      const QByteArray bytes = in.readAll();
      // The decoder works lazily: converting its result to QString does the decoding, and
      // hasError() is meaningful only afterwards.
      QStringDecoder utf8(QStringDecoder::Utf8);
      (void)QString(utf8(bytes));
      damaged = bytes.contains('\0') || utf8.hasError();
    }
  }
  if (!damaged) {
    QSettings probe(file, QSettings::IniFormat);
    damaged = probe.status() != QSettings::NoError;
  }
  if (!damaged) return;
  QString aside;
  // Takes the first free name, ".damaged-1", then ".damaged-2" and so on. If all 999 are taken,
  // the last one stays in `aside`, and the rename fails because Qt does not replace an existing
  // target.
  for (int n = 1; n < 1000; ++n) {
    aside = file + ".damaged-" + QString::number(n);
    if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink()) break;
  }
  const bool moved = QDir().rename(file, aside);
  std::string text = "The preferences file \"" + file.toStdString() + "\" could not be read";
  text += moved ? "; it was kept as \"" + aside.toStdString() + "\" and the program starts with the default preferences."
                : " or renamed; the program starts with the default preferences and cannot keep changes to them.";
  log_problem(text);
  utils::user_warn(text);
}

}  // namespace

void init_preferences() {
  set_product_path(kProduct, {".vx-varnix", "2.0"});
  // Called for its side effect: the table registers its renamed pairs now, while the list still
  // accepts them.
  defpref_old_paths();
  set_aside_damaged_store(product_path(kProduct));
  try {
    init_stored_preferences();
  } catch (const PreferenceError& e) {
    // A store that cannot be written (a read-only folder) leaves the defaults; the start goes on.
    log_problem(e.what());
    utils::user_warn(std::string(e.what()) + "The program starts with the default preferences.");
  }
  // Closes the list of pairs for this run, even after a failed save. Whether the migration itself
  // was done is recorded separately, in the store.
  old_paths_migrated = true;
}

namespace {

// The copy of the old version's preferences and the migration of renamed preferences.
void init_stored_preferences() {
  {
    auto store = open_store(kProduct);
    // The marker is set even when there is no old file, so the copy is considered once per store.
    // It is saved in the same sync as the copied values.
    if (!store->contains(kCopiedOldPreferences)) {
      if (QFileInfo::exists(QString::fromStdString(preferences_file(kOldProductPath)))) {
        auto old_store = open_store(kOldProductPath);
        // A value the new version already holds is newer than the old one: it stays.
        for (const QString& key : old_store->allKeys())
          if (!store->contains(key)) store->setValue(key, old_store->value(key));
      }
      store->setValue(kCopiedOldPreferences, QString("T"));
      sync_or_throw(*store);
    }
  }
  const PreferencePath migrated_path = {"MODEL", "Preferences"};
  const std::string migrated_name = "Defpref Old Paths Migrated";
  // Runs after the copy, so that values brought over under old names are renamed too. A missing
  // flag reads as NIL; it is written last, so a migration that throws is tried again at the next
  // start.
  if (user_preference_with_default(migrated_path, migrated_name).is_nil()) {
    migrate_defpref_old_paths();
    preference_write(LispData::t(), migrated_path, migrated_name);
  }
}

}  // namespace

// August 2025 (2025, 8) gives 2024; September 2025 (2025, 9) gives 2025.
int academic_year_of(int calendar_year, int month) { return month >= 9 ? calendar_year : calendar_year - 1; }

namespace {
std::mutex clock_mutex;
std::function<std::time_t()>& clock_function() {
  static std::function<std::time_t()> f;
  return f;
}
}  // namespace

// An empty function brings the system clock back.
void set_clock(std::function<std::time_t()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex);
  clock_function() = std::move(clock);
}

int current_academic_year() {
  std::time_t now;
  {
    std::lock_guard<std::mutex> lock(clock_mutex);
    // The replacement clock runs with clock_mutex held, so it must not call set_clock or
    // current_academic_year itself.
    now = clock_function() ? clock_function()() : std::time(nullptr);
  }
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 8 mean September 2025.
  return academic_year_of(local.tm_year + 1900, local.tm_mon + 1);
}

}  // namespace shell
