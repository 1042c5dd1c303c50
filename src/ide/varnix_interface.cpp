/*
 * Keeps the application's one style and palette in step with the theme, and gives the panes of a
 * window the matching editor colours. Making an interface registers it and applies the preferred
 * theme; update_element_theme_colors does the application-wide part first, then works out the
 * colours once and hands them to the window and its descendants that are ThemedPanes. Two
 * function-local statics are shared by all windows: the list of live interfaces, and the record of
 * the original style and of whether the application is dark now.
 */
#include "ide/varnix_interface.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

#include "ide/ide_preferences.h"
#include "ide/themed_pane.h"

namespace ide {
namespace {

// Holds bare pointers that it does not own. The constructor adds an interface and the destructor
// takes it out, so an entry does not outlive its interface.
QList<VarnixInterface*>& registry() {
  static QList<VarnixInterface*> interfaces;
  return interfaces;
}

struct ApplicationTheme {
  bool initialised = false;
  QString light_style;  // the style the application had before any theme changed it
  bool dark = false;
};

ApplicationTheme& app_theme() {
  static ApplicationTheme state;
  return state;
}

// The platform's palette with a selection that its text reads on at 4.5 : 1: a highlight too light
// for white text (Qt's own default blue is) is darkened.
QPalette light_palette() {
  QPalette p = system_palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    QColor highlight = p.color(group, QPalette::Highlight);
    const QColor text = p.color(group, QPalette::HighlightedText);
    // A step divides the highlight's brightness by 1.1 under light text or multiplies it by 1.1
    // under dark text. Twenty steps change it by a factor of about 6.7 at most. The limit also
    // ends the loop for a colour that cannot improve, such as black, which lighter() leaves black.
    for (int i = 0; i < 20 && contrast_ratio(text, highlight) < 4.5; ++i)
      highlight = text.lightness() > 127 ? highlight.darker(110) : highlight.lighter(110);
    p.setColor(group, QPalette::Highlight, highlight);
  }
  return p;
}

QPalette dark_palette() {
  const QColor window(53, 53, 53), base(33, 33, 33), text(Qt::white), disabled(127, 127, 127);
  const QColor highlight(42, 130, 218);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, highlight);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Light, QColor(75, 75, 75));
  p.setColor(QPalette::Midlight, QColor(62, 62, 62));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(25, 25, 25));
  p.setColor(QPalette::Shadow, QColor(15, 15, 15));
  // The calls above name no group and so set the disabled colours too; these overrides have to
  // come after them or they would be lost.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
  return p;
}

}  // namespace

VarnixInterface::VarnixInterface(QWidget* window) : window_(window) {
  registry().append(this);
  // For a later window this returns early, unless the preference has changed between light and
  // dark since; then the whole application switches.
  apply_application_theme(current_theme());
}

VarnixInterface::~VarnixInterface() { registry().removeAll(this); }

// Returns a copy, so closing windows while walking it does not disturb the loop. A pointer in it
// is good only while its interface lives.
QList<VarnixInterface*> VarnixInterface::open_interfaces() { return registry(); }

Theme VarnixInterface::current_theme() { return preference::appearance_theme(); }

ThemeColors VarnixInterface::element_theme_colors(Theme theme) {
  ThemeColors colors;
  colors.dark = dark_theme_p(theme);
  colors.foreground = theme_color(preference::editor_foreground_color_light_theme(),
                                  preference::editor_foreground_color_dark_theme(), theme);
  colors.background = theme_color(preference::editor_background_color_light_theme(),
                                  preference::editor_background_color_dark_theme(), theme);
  colors.foreground = readable_on(colors.foreground, colors.background);  // a chosen pair too close
  return colors;
}

void VarnixInterface::apply_application_theme(Theme theme) {
  ApplicationTheme& state = app_theme();
  if (!state.initialised) {
    system_palette();  // remember the platform's palette before it is replaced
    // Kept by name, not by pointer: the application owns its style object and setStyle replaces
    // it, so the way back to light creates a new one.
    state.light_style = QApplication::style()->name();
    state.initialised = true;
    // Needed here because a light start leaves at the test below, where dark and state.dark are
    // both false, and would never get the adjusted highlight.
    QApplication::setPalette(light_palette());
  }
  const bool dark = dark_theme_p(theme);
  if (dark == state.dark) return;  // the application starts light, in its own style
  state.dark = dark;
  if (dark) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(dark_palette());
  } else {
    QApplication::setStyle(QStyleFactory::create(state.light_style));
    QApplication::setPalette(light_palette());
  }
}

bool VarnixInterface::application_dark_p() { return app_theme().dark; }

void VarnixInterface::update_element_theme_colors(std::optional<Theme> theme) {
  const Theme t = theme.value_or(current_theme());
  apply_application_theme(t);
  const ThemeColors colors = element_theme_colors(t);
  // findChildren lists descendants at every depth but not the window itself, hence the separate
  // test.
  if (auto* self = dynamic_cast<ThemedPane*>(window_)) self->update_theme_colors(colors);
  for (QWidget* w : window_->findChildren<QWidget*>())
    if (auto* pane = dynamic_cast<ThemedPane*>(w)) pane->update_theme_colors(colors);
}

}  // namespace ide
