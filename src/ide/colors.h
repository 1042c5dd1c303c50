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

// The contrast ratio of two colours, 1 (the same) to 21 (black on white), from their relative luminance.
double contrast_ratio(const QColor& a, const QColor& b);
// `color` as it is when text in it stands out from `background` at least 3 : 1; otherwise moved
// toward white (on a dark background) or black (on a light one) until it does, so a fixed colour
// chosen for one theme stays readable in the other.
QColor readable_on(const QColor& color, const QColor& background);

// `text` moved toward `background` as far as half the way, as long as it keeps the 4.5 : 1 contrast
// of body text: a quieter face that stays readable.
QColor dimmed_text(const QColor& text, const QColor& background);

// Text and background of editors in one theme.
struct ThemeColors {
  QColor foreground;
  QColor background;
  bool dark = false;
};

}  // namespace ide
