/*
 * Converts between stored Lisp preference values and the Qt types the window uses: colours, fonts,
 * the theme and window geometry. Stored values are not trusted to have the right type, so each
 * reader checks the kind first and falls back to a default or an empty result. Most settings pass
 * through the prefs accessors, while geometry is read and written directly under its own path, one
 * entry per key.
 */
#include "ide/ide_preferences.h"

#include <QFontDatabase>
#include <algorithm>

#include "shell/preferences.h"
#include "shell/preferences_accessors.h"

namespace ide::preference {
namespace {

// The default is looked up even when the stored value is good, because the argument of value_or is
// evaluated first; default_name must therefore be a name named_color knows.
QColor color_or_default(const LispData& value, const char* default_name) {
  return color_from(value).value_or(*named_color(QString::fromLatin1(default_name)));
}

const shell::PreferencePath kGeometryPath = {"CL-USER", "Geometry"};

}  // namespace

// NIL is excluded explicitly because it is a symbol too and would otherwise be looked up as a
// colour name.
std::optional<QColor> color_from(const LispData& value) {
  if (value.is_symbol() && !value.is_nil()) return named_color(QString::fromStdString(value.symbol_name()));
  if (value.is_string()) return named_color(QString::fromStdString(value.text()));
  return std::nullopt;
}

QFont font_from(const LispData& value) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (value.is_string()) {
    QFont f;
    // Parsing into a separate font keeps the system's fixed font intact when the string is
    // malformed.
    if (f.fromString(QString::fromStdString(value.text()))) font = f;
  } else if (value.is_list()) {
    const std::vector<LispData>& items = value.items();
    // Keys and values alternate; i + 1 < size skips a trailing key without a value and copes with
    // an empty list.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
      if (items[i].is_keyword() && items[i].symbol_name() == "FAMILY" && items[i + 1].is_string())
        font.setFamily(QString::fromStdString(items[i + 1].text()));
      // A size outside 1 to 100, such as 0 or 101, leaves the system font's size in place.
      if (items[i].is_keyword() && items[i].symbol_name() == "SIZE" && items[i + 1].is_integer() &&
          items[i + 1].integer_value() >= 1 && items[i + 1].integer_value() <= 100)
        font.setPointSize(static_cast<int>(items[i + 1].integer_value()));
    }
  }
  return font;
}

Theme appearance_theme() {
  const LispData v = prefs::appearance_theme();
  if (v.is_keyword() && v.symbol_name() == "DARK") return Theme::Dark;
  if (v.is_keyword() && v.symbol_name() == "LIGHT") return Theme::Light;
  return Theme::Auto;  // none follows the system
}

// Auto is stored as NIL, which appearance_theme reads back as Auto because it is neither keyword.
void set_appearance_theme(Theme theme) {
  prefs::set_appearance_theme(theme == Theme::Dark    ? LispData::keyword("DARK")
                              : theme == Theme::Light ? LispData::keyword("LIGHT")
                                                      : LispData::nil());
}

QColor editor_foreground_color_light_theme() { return color_or_default(prefs::editor_foreground_color_light_theme(), "BLACK"); }
QColor editor_background_color_light_theme() { return color_or_default(prefs::editor_background_color_light_theme(), "WHITE"); }
QColor editor_foreground_color_dark_theme() { return color_or_default(prefs::editor_foreground_color_dark_theme(), "WHITE"); }
QColor editor_background_color_dark_theme() { return color_or_default(prefs::editor_background_color_dark_theme(), "GREY13"); }
QFont editor_font_desc() { return font_from(prefs::editor_font_desc()); }

QColor listener_print_color() { return color_or_default(prefs::listener_print_color(), "BLUE"); }
QColor listener_warning_color() { return color_or_default(prefs::listener_warning_color(), "DARKORANGE2"); }
QColor listener_error_color() { return color_or_default(prefs::listener_error_color(), "RED"); }

int listener_maximum_lines() {
  const LispData v = prefs::listener_maximum_lines();
  // A number below the minimum gives the default, not the minimum.
  if (!v.is_integer() || v.integer_value() < kListenerMinimumLines) return kListenerDefaultMaximumLines;
  // The cap is applied before the cast, so a huge stored integer cannot overflow int: 20,000,000
  // becomes 10,000,000.
  return static_cast<int>(std::min<long long>(v.integer_value(), 10'000'000));
}

QByteArray saved_geometry(const QString& key) {
  std::optional<LispData> v = shell::preference_read(kGeometryPath, key.toStdString());
  if (!v || !v->is_string()) return {};
  return QByteArray::fromBase64(QByteArray::fromStdString(v->text()));
}

// Geometry is binary, so it is kept as Base64 text, the form saved_geometry decodes.
void save_geometry(const QString& key, const QByteArray& geometry) {
  shell::preference_write(LispData::string(geometry.toBase64().toStdString()), kGeometryPath, key.toStdString());
}

}  // namespace ide::preference
