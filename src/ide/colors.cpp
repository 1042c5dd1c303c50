/*
 * Turns colour names into QColor values, picks light or dark, and blends colours until their
 * contrast suits text. A name is brought to one spelling, then tried as a # specification, a
 * numbered grey, an X11 name and last a name Qt knows. The Auto theme rests on a palette kept from
 * the first call for it, so that call must come before a theme replaces the application's palette.
 * The two blending functions measure their steps with the same contrast ratio.
 */
#include "ide/colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ide {
namespace {

struct Rgb {
  int r, g, b;
};

// The X11 names the program uses beyond the SVG names QColor knows, with their numbered variants.
const std::unordered_map<std::string, Rgb>& x11_table() {
  // Keys are lower case without colon or spaces, because named_color() looks names up in that
  // form; a key spelled otherwise would not be found.
  static const std::unordered_map<std::string, Rgb> table = {
      {"darkorange1", {255, 127, 0}}, {"darkorange2", {238, 118, 0}}, {"darkorange3", {205, 102, 0}},
      {"darkorange4", {139, 69, 0}},  {"red1", {255, 0, 0}},          {"red2", {238, 0, 0}},
      {"red3", {205, 0, 0}},          {"red4", {139, 0, 0}},          {"blue1", {0, 0, 255}},
      {"blue2", {0, 0, 238}},         {"blue3", {0, 0, 205}},         {"blue4", {0, 0, 139}},
      {"green1", {0, 255, 0}},        {"green2", {0, 238, 0}},        {"green3", {0, 205, 0}},
      {"green4", {0, 139, 0}},        {"orange1", {255, 165, 0}},     {"orange2", {238, 154, 0}},
      // X11's "grey"/"gray" without a number is 190, unlike SVG's 128.
      {"grey", {190, 190, 190}},      {"gray", {190, 190, 190}},
  };
  return table;
}

}  // namespace

std::optional<QColor> named_color(const QString& name) {
  QString n = name.trimmed().toLower();
  if (n.startsWith(':')) n.remove(0, 1);
  n.remove(' ');
  if (n.isEmpty()) return std::nullopt;
  if (n.startsWith('#')) {
    QColor c = QColor::fromString(n);
    if (c.isValid()) return c;
    return std::nullopt;
  }
  // greyN / grayN: N percent of white, rounded as the X11 database does.
  for (const char* prefix : {"grey", "gray"}) {
    const QString p = QString::fromLatin1(prefix);
    // The bare word has no number to read, so it passes on to the table.
    if (n.startsWith(p) && n.size() > p.size()) {
      bool ok = false;
      int percent = n.mid(p.size()).toInt(&ok);
      if (ok && percent >= 0 && percent <= 100) {
        // For example grey13 gives 13 * 2.55 = 33.15, rounded to 33 in all three channels.
        int v = static_cast<int>(std::lround(percent * 255.0 / 100.0));
        return QColor(v, v, v);
      }
      // A grey prefix with anything but 0 to 100 after it ends the search here: "grey101" names no
      // colour.
      return std::nullopt;
    }
  }
  // The table comes before Qt's names, or "grey" would get the SVG value.
  auto it = x11_table().find(n.toStdString());
  if (it != x11_table().end()) return QColor(it->second.r, it->second.g, it->second.b);
  if (QColor::isValidColorName(n)) return QColor::fromString(n);
  return std::nullopt;
}

QColor named_color_or(const QString& name, const QColor& fallback) {
  return named_color(name).value_or(fallback);
}

bool dark_theme_p(Theme theme) {
  switch (theme) {
    case Theme::Light: return false;
    case Theme::Dark: return true;
    case Theme::Auto: break;
  }
  // The platform's palette, not the application's (which a dark theme may have replaced).
  return system_palette().color(QPalette::Window).lightness() < 128;
}

const QPalette& system_palette() {
  static const QPalette palette = QGuiApplication::palette();
  return palette;
}

double contrast_ratio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The larger luminance goes on top, so the order of the arguments does not matter; 0.05 keeps
  // the divisor above zero. White and black give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_on(const QColor& color, const QColor& background) {
  constexpr double kMinimum = 3.0;
  const QColor toward = background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
  QColor c = color;
  for (int step = 1; step <= 20 && contrast_ratio(c, background) < kMinimum; ++step) {
    const double t = step / 20.0;
    // Each step blends from the original colour, not from the last result, so t is the true share:
    // step 5 is a quarter of the way, step 20 plain white or black.
    c = QColor::fromRgbF(color.redF() + (toward.redF() - color.redF()) * t,
                         color.greenF() + (toward.greenF() - color.greenF()) * t,
                         color.blueF() + (toward.blueF() - color.blueF()) * t);
  }
  return c;
}

QColor theme_color(const QColor& light, const QColor& dark, Theme theme) {
  return dark_theme_p(theme) ? dark : light;
}

QColor dimmed_text(const QColor& text, const QColor& background) {
  QColor best = text;
  for (int step = 1; step <= 10; ++step) {
    const double t = step * 0.05;
    const QColor c = QColor::fromRgbF(float(text.redF() + (background.redF() - text.redF()) * t),
                                      float(text.greenF() + (background.greenF() - text.greenF()) * t),
                                      float(text.blueF() + (background.blueF() - text.blueF()) * t));
    // The last blend that passed is returned, or the text itself when the first step already
    // fails. Black on white passes at 45 percent (about 4.8) and fails at 50 (about 4.0), so the
    // 45 percent grey is the answer.
    if (contrast_ratio(c, background) < 4.5) break;
    best = c;
  }
  return best;
}

}  // namespace ide
