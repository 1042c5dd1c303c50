/*
 * Shows the stored font, theme and colours in widgets and previews each choice in a sample editor
 * before it is saved. The constructor loads both colour pairs into light_ and dark_, and init()
 * fills the widgets while filling_ keeps the change handlers quiet. A later change passes through
 * an editor_*_change handler, which reports it with pref_change() and restyles the sample from the
 * widgets and pairs, not from the preferences. save() then writes the widgets and both pairs back.
 */
#include "ide/style_preferences_set.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ide/code_editor.h"
#include "ide/ide_preferences.h"
#include "ide/varnix_interface.h"
#include "shell/preferences_accessors.h"

namespace ide {

using shell::LispData;

namespace {

// HexRgb gives "#rrggbb", so pure red is stored as "#ff0000" and any alpha is dropped.
LispData color_value(const QColor& c) { return LispData::string(c.name(QColor::HexRgb).toStdString()); }

// Builds the list (:FAMILY name :SIZE points). pointSize() is -1 for a font sized in pixels, so
// the stored size is held to at least 1.
LispData font_value(const QFont& font) {
  return LispData::list({LispData::keyword("FAMILY"), LispData::string(font.family().toStdString()),
                         LispData::keyword("SIZE"), LispData::integer(std::max(1, font.pointSize()))});
}

// Either answer counts: fontconfig reports some monospaced families (Noto Sans Mono) as not fixed.
bool fixed_width_p(const QFont& font) {
  // QFontInfo describes the font the system really supplies, so a family that is not installed is
  // judged by its substitute.
  const QFontInfo info(font);
  return info.fixedPitch() || QFontDatabase::isFixedPitch(info.family());
}

}  // namespace

ThemePair theme_colors_from_prefs(bool dark) {
  return dark ? ThemePair{preference::editor_foreground_color_dark_theme(), preference::editor_background_color_dark_theme()}
              : ThemePair{preference::editor_foreground_color_light_theme(),
                          preference::editor_background_color_light_theme()};
}

// Collects the fixed-pitch families that pass the face test, adds the current one and sorts the
// result. An empty current_family adds nothing, which init() uses when it has no fixed-width font
// to offer.
QStringList port_fixed_width_fonts(const QString& current_family) {
  QStringList families;
  auto add = [&families](const QString& family) {
    // Names that differ only in case count as one family, and the spelling met first stays.
    const bool known = std::any_of(families.begin(), families.end(),
                                   [&](const QString& f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
    if (!known && !family.isEmpty()) families.append(family);
  };
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isFixedPitch(family)) continue;
    // Only families that have an upright face of normal weight.
    const QStringList styles = QFontDatabase::styles(family);
    const bool upright = std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
      return QFontDatabase::weight(family, style) == QFont::Normal && !QFontDatabase::italic(family, style);
    });
    // A family that reports no styles at all cannot be tested for an upright face, so it is kept.
    if (upright || styles.isEmpty()) add(family);
  }
  // Added outside the loop so that the font in use is listed even where the filters above leave it
  // out.
  add(current_family);
  std::sort(families.begin(), families.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return families;
}

QString default_sample_code_text() { return QString::fromUtf8(prefs::default_sample_code_text); }

// The colour pairs are read here and not in init(), so running init() again refills the widgets
// but keeps colours edited meanwhile. The widgets are made without a parent and get one through
// the column layout.
StylePreferencesSet::StylePreferencesSet(model::ListenerBackend& backend, QWidget* parent)
    : PreferencesSet(PreferencesType::Appearance, parent),
      light_(theme_colors_from_prefs(false)),
      dark_(theme_colors_from_prefs(true)) {
  setObjectName("style-preferences-set");
  setAccessibleName("Appearance");

  font_names_ = new QComboBox;
  font_names_->setObjectName("font-names");
  font_names_->setAccessibleName("Font:");
  font_size_ = new QSpinBox;
  font_size_->setObjectName("font-size");
  font_size_->setAccessibleName("Size:");
  // init() clamps the stored size to the same 1 to 100; keep the two ranges together.
  font_size_->setRange(1, 100);
  auto* font_row = new QHBoxLayout;
  font_row->addWidget(new QLabel("Font:"));
  font_row->addWidget(font_names_, 1);
  font_row->addWidget(new QLabel("Size:"));
  font_row->addWidget(font_size_);

  themes_ = new QButtonGroup(this);
  auto* theme_row = new QHBoxLayout;
  theme_row->addWidget(new QLabel("Theme:"));
  const std::pair<Theme, const char*> items[] = {{Theme::Auto, "Auto"}, {Theme::Light, "Light"}, {Theme::Dark, "Dark"}};
  for (const auto& [theme, label] : items) {
    auto* b = new QRadioButton(label);
    b->setAccessibleName(label);
    // The enum value serves as the button id: theme_button() looks a button up by it, and
    // pane_selected_theme() casts it back.
    themes_->addButton(b, static_cast<int>(theme));
    theme_row->addWidget(b);
  }
  theme_row->addStretch(1);

  text_color_ = new QPushButton(QString::fromUtf8("Text Color\u2026"));
  text_color_->setObjectName("text-color");
  text_color_->setAccessibleName("Text Color");
  background_color_ = new QPushButton(QString::fromUtf8("Background Color\u2026"));
  background_color_->setObjectName("background-color");
  background_color_->setAccessibleName("Background Color");
  auto* color_row = new QHBoxLayout;
  color_row->addWidget(text_color_);
  color_row->addWidget(background_color_);
  color_row->addStretch(1);

  sample_ = new CodeEditor(backend);
  sample_->setObjectName("sample-code");
  sample_->setAccessibleName("Sample Code");
  // Room for 31 letters "m" across and six lines, measured in the font the editor has now; a font
  // chosen later does not change this minimum.
  const QFontMetrics m(sample_->font());
  sample_->setMinimumSize(m.horizontalAdvance(QString(31, 'm')), m.lineSpacing() * 6);

  auto* column = new QVBoxLayout(this);
  column->addLayout(font_row);
  column->addLayout(theme_row);
  column->addLayout(color_row);
  column->addWidget(sample_, 1);

  connect(font_names_, &QComboBox::currentIndexChanged, this, [this] { editor_font_change(); });
  connect(font_size_, &QSpinBox::valueChanged, this, [this] { editor_font_change(); });
  // idClicked comes from the user's click and not from setChecked(), so init() can select a theme
  // without reaching this handler.
  connect(themes_, &QButtonGroup::idClicked, this, [this] { editor_theme_change(); });
  connect(text_color_, &QPushButton::clicked, this, [this] { editor_color_change(true); });
  connect(background_color_, &QPushButton::clicked, this, [this] { editor_color_change(false); });
  // The text is set for the first time before sample_initialised_ is true, so that first fill is
  // not reported as a change.
  connect(sample_, &QsciScintilla::textChanged, this, [this] {
    if (sample_initialised_) pref_change();  // SAMPLE-CODE-CHANGE
  });
}

QRadioButton* StylePreferencesSet::theme_button(Theme theme) const {
  return static_cast<QRadioButton*>(themes_->button(static_cast<int>(theme)));
}

// Fills the widgets from the preferences. The theme button must be checked before
// update_sample_colors() runs, since the checked button decides which pair the sample shows.
void StylePreferencesSet::init() {
  filling_ = true;
  QFont font = preference::editor_font_desc();
  theme_button(preference::appearance_theme())->setChecked(true);
  update_sample_colors();
  // A stored font that turns out proportional gives way to the default one, which is itself tested
  // again below.
  if (!fixed_width_p(font)) font = preference::font_from(LispData::string(prefs::default_editor_font_desc));
  // Where even the default resolves to a proportional face, the first fixed-width family stands.
  const bool fixed = fixed_width_p(font);
  // The family is the resolved one, not the stored name. Without a fixed-width font an empty name
  // is passed, so no proportional family gets into the list.
  const QStringList families = port_fixed_width_fonts(fixed ? QFontInfo(font).family() : QString());
  const QString family = fixed ? QFontInfo(font).family() : families.value(0);
  font_names_->clear();
  font_names_->addItems(families);
  // MatchFixedString ignores case, as the list does when it drops duplicates, so a family listed
  // in another spelling is still found. A miss gives -1, which the next line turns into the first
  // row.
  const int at = font_names_->findText(family, Qt::MatchFixedString);
  font_names_->setCurrentIndex(std::max(0, at));
  // The size is the resolved one rounded to whole points: 10.5 becomes 11. The clamp keeps it
  // within the spin box's range.
  font_size_->setValue(std::clamp(static_cast<int>(std::lround(QFontInfo(font).pointSizeF())), 1, 100));
  const LispData stored = prefs::sample_code_text();
  sample_->setText(stored.is_string() ? QString::fromStdString(stored.text()) : default_sample_code_text());
  // Called directly because editor_font_change() returns at once while filling_ is set.
  update_sample_font();
  filling_ = false;
  sample_initialised_ = true;
}

// checkedId() is -1 while no button is checked.
Theme StylePreferencesSet::pane_selected_theme() const {
  const int id = themes_->checkedId();
  return id < 0 ? Theme::Auto : static_cast<Theme>(id);
}

bool StylePreferencesSet::pane_dark_theme_p() const { return dark_theme_p(pane_selected_theme()); }

// Hands out a reference, so an assignment through it changes light_ or dark_ itself. With Auto
// selected, dark_theme_p() decides which of the two.
ThemePair& StylePreferencesSet::pane_theme_colors() { return pane_dark_theme_p() ? dark_ : light_; }

QFont StylePreferencesSet::pane_selected_font_desc() const {
  QFont font(font_names_->currentText());
  font.setPointSize(font_size_->value());
  return font;
}

void StylePreferencesSet::editor_font_change() {
  if (filling_) return;
  pref_change();
  update_sample_font();
}

void StylePreferencesSet::update_sample_font() { sample_->set_editor_font(pane_selected_font_desc()); }

void StylePreferencesSet::editor_theme_change() {
  if (filling_) return;
  pref_change();
  update_window_theme();
}

void StylePreferencesSet::update_window_theme() {
  // The whole dialog shows the theme chosen in the tab; Cancel puts the stored one back.
  VarnixInterface::apply_application_theme(pane_selected_theme());
  update_sample_colors();
}

// Takes the colours from the tab's own pairs, so the sample shows choices that have not been
// saved.
void StylePreferencesSet::update_sample_colors() {
  ThemeColors colors;
  colors.dark = pane_dark_theme_p();
  colors.foreground = colors.dark ? dark_.first : light_.first;
  colors.background = colors.dark ? dark_.second : light_.second;
  sample_->update_theme_colors(colors);
}

// Runs the chooser modally and returns only after it closes. An accepted but invalid colour counts
// as no choice, like Cancel.
std::optional<QColor> StylePreferencesSet::prompt_for_theme_color(const QString& title, const QColor& initial) {
  QColorDialog chooser(initial, window());
  chooser.setObjectName("theme-color-chooser");
  chooser.setWindowTitle(title);
  chooser.setAccessibleName(title);
  if (chooser.exec() != QDialog::Accepted || !chooser.selectedColor().isValid()) return std::nullopt;
  return chooser.selectedColor();
}

void StylePreferencesSet::editor_color_change(bool text) {
  // The pair is bound before the chooser opens, so the colour goes to the theme whose colour was
  // offered, even if Auto would resolve differently by the time the dialog closes.
  ThemePair& pair = pane_theme_colors();
  std::optional<QColor> chosen =
      prompt_for_theme_color(text ? "Text Color" : "Background Color", text ? pair.first : pair.second);
  if (!chosen) return;
  (text ? pair.first : pair.second) = *chosen;
  update_window_theme();
  pref_change();
}

// Both colour pairs are written whichever theme is selected, since either may have been edited
// while its theme was showing.
std::optional<bool> StylePreferencesSet::save() {
  preference::set_appearance_theme(pane_selected_theme());
  prefs::set_editor_foreground_color_light_theme(color_value(light_.first));
  prefs::set_editor_background_color_light_theme(color_value(light_.second));
  prefs::set_editor_foreground_color_dark_theme(color_value(dark_.first));
  prefs::set_editor_background_color_dark_theme(color_value(dark_.second));
  // With no family in the list there is no font to store, and the stored preference stays as it
  // was.
  if (!font_names_->currentText().isEmpty()) prefs::set_editor_font_desc(font_value(pane_selected_font_desc()));
  prefs::set_sample_code_text(LispData::string(sample_->text().toStdString()));
  return false;
}

}  // namespace ide
