#pragma once
// Colours named as in the preferences (X11 colour names such as :DARKORANGE2 or :GREY13) and the
// colour theme every window follows.
#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

namespace ide {

// The colour a preference value names: an X11 colour name with or without the keyword colon and in
// any case ("DARKORANGE2", ":grey13"), or a colour specification "#rrggbb". Nothing for anything else.
std::optional<QColor> named_color(const QString& name);
// As named_color(), with the fallback for an unknown name.
QColor named_color_or(const QString& name, const QColor& fallback);

enum class Theme { Light, Dark, Auto };

// Auto follows the system: dark when the platform's own palette has a dark window colour.
bool dark_theme_p(Theme theme);

// The platform's own palette, as it was before any theme replaced the application's palette. The
// first call remembers it, so the theme code calls it before it changes anything.
const QPalette& system_palette();

// THEME-COLOR: the light or the dark colour as the theme says.
QColor theme_color(const QColor& light, const QColor& dark, Theme theme);

// Text and background of editors in one theme.
struct ThemeColors {
  QColor foreground;
  QColor background;
  bool dark = false;
};

}  // namespace ide
