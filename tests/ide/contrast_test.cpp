// Every text face of every pane of the main window against its background, in both themes, with
// the default colours and with colours a student may choose (the same colour for text and
// background, a mid grey, dark blue output on black...): each reaches the 4.5 : 1 of body text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "editor_support.h"
#include "ide/code_editor.h"
#include "ide/colors.h"
#include "ide/element_info_pane.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/lisp_lexer.h"
#include "ide/listener_editor.h"
#include "ide/varnix_interface.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"

namespace {

// Builds the main window for each theme with each row of colours, 2 × 7 = 14 windows, and measures
// the contrast of the colours its widgets then report. In each round the settings are cleared, the
// theme and the chosen colours are stored as preferences, the window is made, a file is opened and
// the theme is applied; only then are colours read back. The settings file and the application's
// theme outlive a window, so the fixture resets both.
constexpr double kBodyText = 4.5;

struct ChosenColours {
  const char* name;
  const char* editor_foreground;  // "" keeps the default
  const char* editor_background;
  const char* print;
  const char* warning;
  const char* error;
};

// Equal colours start at a ratio of 1 : 1. A background of #777777 leaves little room: white
// reaches about 4.48 : 1 on it, just short of the limit, while black reaches about 4.69 : 1.
const std::vector<ChosenColours> kChosen = {
    {"defaults", "", "", "", "", ""},
    {"text the colour of the background", "#202020", "#202020", "", "", ""},
    {"white on white", "WHITE", "WHITE", "WHITE", "WHITE", "WHITE"},
    {"a mid grey background", "#808080", "#777777", "GREY50", "DARKORANGE2", "RED"},
    {"dark output on black", "", "BLACK", "BLUE4", "BROWN", "DARKRED"},
    {"light output on yellow", "YELLOW", "YELLOW", "YELLOW", "ORANGE1", "PINK"},
    {"blue on navy", "BLUE", "NAVY", "BLUE", "NAVY", "RED4"},
};

// An empty value never reaches the setter, so the preference stays as SetUp left it. A value such
// as #808080 is stored as a string and one such as BLUE4 as a keyword, the two forms in which a
// preference can name a colour.
void set_colour(void (*setter)(const shell::LispData&), const char* value) {
  if (*value) setter(value[0] == '#' ? shell::LispData::string(value) : shell::LispData::keyword(value));
}

class Contrast : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary QSettings is destroyed at the end of the statement, and its destructor writes
    // the cleared state to the file.
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
  }
  void TearDown() override {
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
    // The theme belongs to the whole application and the loop ends with the dark one, so later
    // tests would inherit it.
    ide::VarnixInterface::apply_application_theme(ide::Theme::Light);
  }
  void expect_readable(const char* face, const QColor& text, const QColor& background) {
    const double ratio = ide::contrast_ratio(text, background);
    // A failed expectation does not stop the test, so one run can report several unreadable faces.
    EXPECT_GE(ratio, kBodyText) << face << ": " << text.name().toStdString() << " on "
                                << background.name().toStdString();
  }
};

TEST_F(Contrast, EveryFaceOfEveryPaneIsReadableInBothThemesWithAnyChosenColours) {
  QTemporaryDir dir;
  const QString file = dir.filePath("barvy.lisp");
  ide_testing::write_file(file, "; komentář\n(defun f (x) \"řetězec\" :klíč #\\a '(1 2.5))\n");
  for (const ide::Theme theme : {ide::Theme::Light, ide::Theme::Dark}) {
    for (const ChosenColours& chosen : kChosen) {
      SCOPED_TRACE(std::string(theme == ide::Theme::Dark ? "dark theme, " : "light theme, ") + chosen.name);
      // gtest calls SetUp once for the test, not once for a row. Without this call an empty entry
      // would keep the previous row's colour: the foreground of "dark output on black" would be
      // #808080 from the grey row.
      SetUp();
      const bool dark = theme == ide::Theme::Dark;
      prefs::set_appearance_theme(shell::LispData::keyword(dark ? "DARK" : "LIGHT"));
      // Only the editor colours of the theme under test are set; the listener's three colours
      // below have one preference for both themes.
      set_colour(dark ? prefs::set_editor_foreground_color_dark_theme : prefs::set_editor_foreground_color_light_theme,
                 chosen.editor_foreground);
      set_colour(dark ? prefs::set_editor_background_color_dark_theme : prefs::set_editor_background_color_light_theme,
                 chosen.editor_background);
      set_colour(prefs::set_listener_print_color, chosen.print);
      set_colour(prefs::set_listener_warning_color, chosen.warning);
      set_colour(prefs::set_listener_error_color, chosen.error);

      ide_testing::RecordingBackend backend;
      ide::IdeInterface window{backend, ide::CourseSummary{"VX1", 1, "One"}};
      ide::CodeEditor* editor = window.open_file(file);
      ASSERT_NE(editor, nullptr);
      window.update_element_theme_colors(theme);

      // Colours are asked for by style number, so a style is checked even if the opened file has
      // no text in it.
      for (int s = 0; s < static_cast<int>(ide::LispStyle::Count); ++s) {
        const std::string face = "editor style " + std::to_string(s);
        expect_readable(face.c_str(), editor->lexer_()->defaultColor(s), editor->lexer_()->defaultPaper(s));
      }
      ide::ListenerEditor* listener = window.listener();
      ASSERT_NE(listener, nullptr);
      const QColor listener_paper = listener->palette().color(QPalette::Base);
      for (const auto& [kind, face] : std::vector<std::pair<model::OutputKind, const char*>>{
               {model::OutputKind::Normal, "listener text"}, {model::OutputKind::Print, "listener output, traces"},
               {model::OutputKind::Warning, "listener warnings"}, {model::OutputKind::Error, "listener errors"},
               {model::OutputKind::Echo, "listener echo"}})
        expect_readable(face, listener->face_color(kind), listener_paper);

      ide::LanguageElementInfoPane* details = window.lei_pane()->info_pane();
      for (const model::DetailsFace f :
           {model::DetailsFace::Base, model::DetailsFace::DocType, model::DetailsFace::SectionTitle,
            model::DetailsFace::FunctionDoc, model::DetailsFace::VariableDoc, model::DetailsFace::SpecialOpDoc,
            model::DetailsFace::ClassDoc}) {
        const std::string face = "details face " + std::to_string(static_cast<int>(f));
        expect_readable(face.c_str(), details->face(f).foreground().color(), details->palette().color(QPalette::Base));
      }
      expect_readable("helper line", window.helper()->foreground(), window.helper()->background());

      // The rest of the window (menus, tree, tables, buttons, fields) takes the theme's palette.
      const QPalette p = QApplication::palette();
      expect_readable("window text", p.color(QPalette::WindowText), p.color(QPalette::Window));
      expect_readable("field text", p.color(QPalette::Text), p.color(QPalette::Base));
      expect_readable("alternate rows", p.color(QPalette::Text), p.color(QPalette::AlternateBase));
      expect_readable("button text", p.color(QPalette::ButtonText), p.color(QPalette::Button));
      expect_readable("selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight));
      expect_readable("tooltips", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase));
    }
  }
}

}  // namespace
