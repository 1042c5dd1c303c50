#include "ide/ide_preferences.h"

#include <QFontDatabase>
#include <QSettings>
#include <QStringList>

namespace ide::preference {
namespace {

// Product :VX-VARNIX lives under the product path ".vx-varnix" then "2.0".
QSettings store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, ".vx-varnix", "2.0"); }

QColor color_pref(const QString& path_and_name, const char* default_name) {
  const QColor fallback = *named_color(QString::fromLatin1(default_name));
  return named_color_or(read(path_and_name, QString::fromLatin1(default_name)).toString(), fallback);
}

bool bool_pref(const QString& path_and_name, bool default_value) {
  QVariant v = read(path_and_name, default_value);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString s = v.toString().trimmed().toUpper();
  if (s == "NIL" || s == "FALSE" || s == "0") return false;
  if (s == "T" || s == "TRUE" || s == "1") return true;
  return default_value;
}

}  // namespace

QVariant read(const QString& path_and_name, const QVariant& default_value) {
  QSettings s = store();
  return s.contains(path_and_name) ? s.value(path_and_name) : default_value;
}

void write(const QString& path_and_name, const QVariant& value) {
  QSettings s = store();
  s.setValue(path_and_name, value);
  s.sync();
}

Theme appearance_theme() {
  QString v = read("CL-USER/Appearance/Theme", ":LIGHT").toString().trimmed().toUpper();
  if (v.startsWith(':')) v.remove(0, 1);
  if (v == "DARK") return Theme::Dark;
  if (v == "LIGHT") return Theme::Light;
  return Theme::Auto;  // none (NIL or empty) follows the system
}

void set_appearance_theme(Theme theme) {
  write("CL-USER/Appearance/Theme", theme == Theme::Dark ? ":DARK" : theme == Theme::Light ? ":LIGHT" : "NIL");
}

QColor editor_foreground_color_light_theme() { return color_pref("CL-USER/Editor/Foreground Color Light Theme", ":BLACK"); }
QColor editor_background_color_light_theme() { return color_pref("CL-USER/Editor/Background Color Light Theme", ":WHITE"); }
QColor editor_foreground_color_dark_theme() { return color_pref("CL-USER/Editor/Foreground Color Dark Theme", ":WHITE"); }
QColor editor_background_color_dark_theme() { return color_pref("CL-USER/Editor/Background Color Dark Theme", ":GREY13"); }

QFont editor_font_desc() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QString stored = read("CL-USER/Editor/Font Description", QString()).toString();
  if (!stored.isEmpty()) {
    QFont f;
    if (f.fromString(stored)) font = f;
  }
  return font;
}

QColor listener_print_color() { return color_pref("CL-USER/Listener/Print Color", ":BLUE"); }
QColor listener_warning_color() { return color_pref("CL-USER/Listener/Warning Color", ":DARKORANGE2"); }
QColor listener_error_color() { return color_pref("CL-USER/Listener/Error Color", ":RED"); }

QVariant ide_interface_file_tree_width() { return read("CL-USER/IDE Interface/File Tree Width", 250); }
void set_ide_interface_file_tree_width(int width) { write("CL-USER/IDE Interface/File Tree Width", width); }
QVariant ide_interface_lei_width() { return read("CL-USER/IDE Interface/LEI Width", 300); }
void set_ide_interface_lei_width(int width) { write("CL-USER/IDE Interface/LEI Width", width); }
bool ide_interface_file_tree_visible_p() { return bool_pref("CL-USER/IDE Interface/File Tree Visible", true); }
void set_ide_interface_file_tree_visible_p(bool v) { write("CL-USER/IDE Interface/File Tree Visible", v); }
bool ide_interface_lei_visible_p() { return bool_pref("CL-USER/IDE Interface/LEI Visible", true); }
void set_ide_interface_lei_visible_p(bool v) { write("CL-USER/IDE Interface/LEI Visible", v); }

QVariant ide_interface_editor_listener_ratios() {
  return read("CL-USER/IDE Interface/Editor Listener Ratios", QVariantList{200, 100});
}
void set_ide_interface_editor_listener_ratios(int editor, int listener) {
  write("CL-USER/IDE Interface/Editor Listener Ratios", QVariantList{editor, listener});
}

QByteArray saved_geometry(const QString& key) { return read("Geometry/" + key, QByteArray()).toByteArray(); }
void save_geometry(const QString& key, const QByteArray& geometry) { write("Geometry/" + key, geometry); }

}  // namespace ide::preference
