// Colour names of the preferences resolve to the X11 colours the program's defaults name.
#include <gtest/gtest.h>

#include "ide/colors.h"

namespace {

// Checks colour lookup, the contrast adjustment and the choice by theme on plain values, then the
// preference readers that turn stored Lisp data into a QColor or QFont. The larger tests walk a
// table and print the failing row's name or colour. No test leaves state for another, but the font
// test asks QFontDatabase for the system's fixed font, so it needs a running QGuiApplication.
TEST(NamedColor, ResolvesPreferenceColourNames) {
  struct Case {
    const char* name;
    int r, g, b;
  };
  // A grey numbered n is n percent of 255, rounded: 68 gives 173.4, hence 173, and 13 gives 33.15,
  // hence 33. The rows also fix that the leading colon, the letter case and the spelling gray or
  // grey make no difference.
  const Case cases[] = {
      {":BLACK", 0, 0, 0},        {":WHITE", 255, 255, 255}, {":GREY13", 33, 33, 33},
      {":GREY68", 173, 173, 173}, {":RED", 255, 0, 0},       {":BLUE", 0, 0, 255},
      {":DARKORANGE2", 238, 118, 0}, {"darkorange2", 238, 118, 0}, {":gray68", 173, 173, 173},
      {"#102030", 16, 32, 48},    {":GREY0", 0, 0, 0},       {":GREY100", 255, 255, 255},
  };
  for (const Case& c : cases) {
    std::optional<QColor> color = ide::named_color(c.name);
    // This has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(color.has_value()) << c.name;
    EXPECT_EQ(*color, QColor(c.r, c.g, c.b)) << c.name;
  }
}

TEST(NamedColor, RefusesWhatNamesNoColour) {
  for (const char* name : {"", ":", "NOT-A-COLOUR", ":GREY101", ":GREYX", "#12", "T"})
    EXPECT_FALSE(ide::named_color(name).has_value()) << name;
  EXPECT_EQ(ide::named_color_or("NOT-A-COLOUR", Qt::green), QColor(Qt::green));
}

TEST(ReadableOn, KeepsAColourThatReadsAndMovesOneThatDoesNotTowardTheOtherEnd) {
  const QColor white(Qt::white), grey13(33, 33, 33);
  struct Case {
    QColor color, background;
    bool kept;
  };
  const Case cases[] = {
      {QColor(8, 72, 160), white, true},     {QColor(8, 72, 160), grey13, false},   // navy
      {QColor(44, 215, 255), white, false},  {QColor(44, 215, 255), grey13, true},  // cyan
      {QColor(110, 85, 50), grey13, false},  {QColor(249, 102, 0), white, true},    // brown, orange
      {grey13, grey13, false},               {white, white, false},
  };
  for (const Case& c : cases) {
    const QColor shown = ide::readable_on(c.color, c.background);
    EXPECT_GE(ide::contrast_ratio(shown, c.background), 3.0) << c.color.name().toStdString();
    EXPECT_EQ(shown == c.color, c.kept) << c.color.name().toStdString() << " on " << c.background.name().toStdString();
    // Both sides are truth values that must agree: brown on the dark grey (lightness 33, under
    // 128) has to come out lighter, cyan on white has to come out darker.
    if (!c.kept && c.color != c.background)  // lighter on dark, darker on light
      EXPECT_EQ(shown.lightness() > c.color.lightness(), c.background.lightness() < 128) << c.color.name().toStdString();
  }
  EXPECT_DOUBLE_EQ(ide::contrast_ratio(Qt::black, Qt::white), 21.0);
}

TEST(ThemeColor, PicksTheColourOfTheTheme) {
  EXPECT_EQ(ide::theme_color(Qt::white, Qt::black, ide::Theme::Light), QColor(Qt::white));
  EXPECT_EQ(ide::theme_color(Qt::white, Qt::black, ide::Theme::Dark), QColor(Qt::black));
}

}  // namespace

#include <QFontDatabase>

#include "ide/ide_preferences.h"

namespace {

shell::LispData D(const char* text) { return shell::read_lisp_data(text); }

TEST(PreferenceValues, ColoursAndFontsFromStoredData) {
  EXPECT_EQ(ide::preference::color_from(D(":DARKORANGE2")), QColor(238, 118, 0));
  EXPECT_EQ(ide::preference::color_from(D("\"#00ff00\"")), QColor(0, 255, 0));
  // A keyword or a string can name a colour; nil, a number, a list and an unknown keyword give
  // none.
  for (const char* bad : {"NIL", "12", "(:RED)", ":NO-SUCH-COLOUR"})
    EXPECT_FALSE(ide::preference::color_from(D(bad)).has_value()) << bad;

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  EXPECT_EQ(ide::preference::font_from(D(":SYSTEM-FIXED-FONT")).family(), fixed.family());
  EXPECT_EQ(ide::preference::font_from(D("42")).family(), fixed.family());
  const QFont sized = ide::preference::font_from(D("(:FAMILY \"DejaVu Sans Mono\" :SIZE 17)"));
  EXPECT_EQ(sized.family(), "DejaVu Sans Mono");
  EXPECT_EQ(sized.pointSize(), 17);
  EXPECT_EQ(ide::preference::font_from(D("(:SIZE 500)")).pointSize(), fixed.pointSize());  // out of range
}

}  // namespace
