// Colour names of the preferences resolve to the X11 colours the program's defaults name.
#include <gtest/gtest.h>

#include "ide/colors.h"

namespace {

TEST(NamedColor, ResolvesPreferenceColourNames) {
  struct Case {
    const char* name;
    int r, g, b;
  };
  const Case cases[] = {
      {":BLACK", 0, 0, 0},        {":WHITE", 255, 255, 255}, {":GREY13", 33, 33, 33},
      {":GREY68", 173, 173, 173}, {":RED", 255, 0, 0},       {":BLUE", 0, 0, 255},
      {":DARKORANGE2", 238, 118, 0}, {"darkorange2", 238, 118, 0}, {":gray68", 173, 173, 173},
      {"#102030", 16, 32, 48},    {":GREY0", 0, 0, 0},       {":GREY100", 255, 255, 255},
  };
  for (const Case& c : cases) {
    std::optional<QColor> color = ide::named_color(c.name);
    ASSERT_TRUE(color.has_value()) << c.name;
    EXPECT_EQ(*color, QColor(c.r, c.g, c.b)) << c.name;
  }
}

TEST(NamedColor, RefusesWhatNamesNoColour) {
  for (const char* name : {"", ":", "NOT-A-COLOUR", ":GREY101", ":GREYX", "#12", "T"})
    EXPECT_FALSE(ide::named_color(name).has_value()) << name;
  EXPECT_EQ(ide::named_color_or("NOT-A-COLOUR", Qt::green), QColor(Qt::green));
}

TEST(ThemeColor, PicksTheColourOfTheTheme) {
  EXPECT_EQ(ide::theme_color(Qt::white, Qt::black, ide::Theme::Light), QColor(Qt::white));
  EXPECT_EQ(ide::theme_color(Qt::white, Qt::black, ide::Theme::Dark), QColor(Qt::black));
}

}  // namespace
