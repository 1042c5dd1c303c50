#pragma once
// The preferences the windows use, turned into Qt values: colours, the theme, the editor font. The
// store and its accessors are the shell's (prefs::...); this is where the windows meet them.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include "ide/colors.h"
#include "shell/lisp_data.h"

namespace ide::preference {

using shell::LispData;

// A colour preference value: a keyword or string naming an X11 colour, or "#rrggbb".
std::optional<QColor> color_from(const LispData& value);
// A font description: :SYSTEM-FIXED-FONT, a Qt font text ("DejaVu Sans Mono,11,..."), or a list
// (:FAMILY "name" :SIZE n). Anything else gives the system's fixed-width font.
QFont font_from(const LispData& value);

// "Theme": :LIGHT, :DARK, or none (NIL) for automatic.
Theme appearance_theme();
void set_appearance_theme(Theme theme);

QColor editor_foreground_color_light_theme();
QColor editor_background_color_light_theme();
QColor editor_foreground_color_dark_theme();
QColor editor_background_color_dark_theme();
QFont editor_font_desc();

QColor listener_print_color();
QColor listener_warning_color();
QColor listener_error_color();
// How many lines of output the listener keeps (the oldest go first): an integer, at least
// kListenerMinimumLines; anything else gives the default.
inline constexpr int kListenerMinimumLines = 100;
inline constexpr int kListenerDefaultMaximumLines = 10000;
int listener_maximum_lines();

// The toolkit's geometry store (key IDE-INTERFACE of product :VX-VARNIX), kept in the same store.
QByteArray saved_geometry(const QString& key);
void save_geometry(const QString& key, const QByteArray& geometry);

}  // namespace ide::preference
