#pragma once
// The preferences the windows read and write, each through one function named after its accessor
// (+LISTENER-PRINT-COLOR+ -> listener_print_color). This is the one place that knows the store, so
// when the shell's prefs:: accessors are available only these bodies change.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include "ide/colors.h"

namespace ide::preference {

// Raw store access by path-and-name text ("CL-USER/IDE Interface/LEI Width").
QVariant read(const QString& path_and_name, const QVariant& default_value);
void write(const QString& path_and_name, const QVariant& value);

// "CL-USER/Appearance/Theme": :LIGHT (default), :DARK or none for automatic.
Theme appearance_theme();
void set_appearance_theme(Theme theme);

// "CL-USER/Editor/...": editor text and background per theme, the editor font.
QColor editor_foreground_color_light_theme();
QColor editor_background_color_light_theme();
QColor editor_foreground_color_dark_theme();
QColor editor_background_color_dark_theme();
QFont editor_font_desc();

// "CL-USER/Listener/...": colours of the output kinds.
QColor listener_print_color();
QColor listener_warning_color();
QColor listener_error_color();

// "CL-USER/IDE Interface/...": stored as written; the window validates what it reads.
QVariant ide_interface_file_tree_width();
void set_ide_interface_file_tree_width(int width);
QVariant ide_interface_lei_width();
void set_ide_interface_lei_width(int width);
bool ide_interface_file_tree_visible_p();
void set_ide_interface_file_tree_visible_p(bool visible);
bool ide_interface_lei_visible_p();
void set_ide_interface_lei_visible_p(bool visible);
QVariant ide_interface_editor_listener_ratios();
void set_ide_interface_editor_listener_ratios(int editor, int listener);

// The toolkit's geometry store, key IDE-INTERFACE of product :VX-VARNIX.
QByteArray saved_geometry(const QString& key);
void save_geometry(const QString& key, const QByteArray& geometry);

}  // namespace ide::preference
