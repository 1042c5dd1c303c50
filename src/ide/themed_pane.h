#pragma once
// A pane of ours that takes its colours from the theme. The window recolours every such pane inside
// it when the theme changes (UPDATE-ELEMENT-THEME-COLORS); other widgets follow the palette.
#include "ide/colors.h"

namespace ide {

class ThemedPane {
 public:
  virtual ~ThemedPane() = default;
  virtual void update_theme_colors(const ThemeColors& colors) = 0;
};

}  // namespace ide
