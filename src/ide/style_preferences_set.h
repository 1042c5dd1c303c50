#pragma once
// STYLE-PREFERENCES-SET: the "Appearance" tab. Fixed-width font and size, the theme (Auto follows
// the desktop's light or dark mode), the text and background colours of the theme in effect in the
// tab (each theme keeps its own pair), and a sample editor showing the choice as it is made.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <utility>

#include "ide/colors.h"
#include "model/listener_backend.h"
#include "ide/preferences_set.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ide {

class CodeEditor;


// (text colour . background colour) of one theme.
using ThemePair = std::pair<QColor, QColor>;
// THEME-COLORS-FROM-PREFS.
ThemePair theme_colors_from_prefs(bool dark);
// PORT-FIXED-WIDTH-FONTS: the families of the upright, normal-weight fixed-width fonts and the
// current one, one per family (without regard to case), sorted without regard to case.
QStringList port_fixed_width_fonts(const QString& current_family);
// The default sample text (*DEFAULT-SAMPLE-CODE-TEXT*).
QString default_sample_code_text();

class StylePreferencesSet : public PreferencesSet {
  Q_OBJECT

 public:
  explicit StylePreferencesSet(model::ListenerBackend& backend, QWidget* parent = nullptr);

  void init() override;
  std::optional<bool> save() override;

  QComboBox* font_names_pane() const { return font_names_; }
  QSpinBox* font_size_pane() const { return font_size_; }
  QRadioButton* theme_button(Theme theme) const;
  QPushButton* text_color_button() const { return text_color_; }
  QPushButton* background_color_button() const { return background_color_; }
  CodeEditor* sample_code_pane() const { return sample_; }
  const ThemePair& light_theme_colors() const { return light_; }
  const ThemePair& dark_theme_colors() const { return dark_; }
  bool sample_code_initialized_p() const { return sample_initialised_; }

  Theme pane_selected_theme() const;  // PANE-SELECTED-THEME (Auto for none)
  bool pane_dark_theme_p() const;
  QFont pane_selected_font_desc() const;

  // PROMPT-FOR-THEME-COLOR: the toolkit's colour chooser owned by the window; nothing on Cancel.
  // Tests and scripts reach the chooser as the application's active modal widget.
  std::optional<QColor> prompt_for_theme_color(const QString& title, const QColor& initial);

 private:
  void editor_font_change();
  void editor_theme_change();
  void editor_color_change(bool text);
  void update_sample_font();
  void update_sample_colors();
  void update_window_theme();
  ThemePair& pane_theme_colors();

  QComboBox* font_names_ = nullptr;
  QSpinBox* font_size_ = nullptr;
  QButtonGroup* themes_ = nullptr;
  QPushButton* text_color_ = nullptr;
  QPushButton* background_color_ = nullptr;
  CodeEditor* sample_ = nullptr;
  ThemePair light_;
  ThemePair dark_;
  bool sample_initialised_ = false;
  bool filling_ = false;
};

}  // namespace ide
