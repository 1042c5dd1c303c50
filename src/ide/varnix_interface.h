#pragma once
// VARNIX-INTERFACE: what every window of the program shares, whatever Qt window class it is (main
// window, dialog): its colours follow the "Theme" preference, and the open windows are known so
// that closing the main window can close the others.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ide/colors.h"

namespace ide {

class VarnixInterface {
 public:
  explicit VarnixInterface(QWidget* window);
  virtual ~VarnixInterface();
  VarnixInterface(const VarnixInterface&) = delete;
  VarnixInterface& operator=(const VarnixInterface&) = delete;

  QWidget* interface_widget() const { return window_; }

  // UPDATE-ELEMENT-THEME-COLORS: puts the application into the theme (the dark one is Fusion with a
  // dark palette) and recolours every pane of ours in this window. Without a theme, the "Theme"
  // preference decides; colours come from the editor colour preferences.
  virtual void update_element_theme_colors(std::optional<Theme> theme = std::nullopt);

  // The theme now in effect and ELEMENT-THEME-COLORS of a theme.
  static Theme current_theme();
  static ThemeColors element_theme_colors(Theme theme);

  // The application-wide part of a theme: style and palette.
  static void apply_application_theme(Theme theme);
  static bool application_dark_p();

  static QList<VarnixInterface*> open_interfaces();

 private:
  QWidget* window_;
};

}  // namespace ide
