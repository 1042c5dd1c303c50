#pragma once
// LANGUAGE-ELEMENT-INFO-PANE: the read-only text of the "Details" tab, one block per current
// element, each piece in its face. The faces take the theme's foreground, so the text is written
// again when the theme changes.
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <vector>

#include "ide/themed_pane.h"
#include "model/language_elements.h"

namespace ide {

// The fixed colours of the details faces.
inline const QColor kColorOrange{249, 102, 0};    // *COLOR-ORANGE*
inline const QColor kColorNavy{8, 72, 160};       // *COLOR-NAVY*
inline const QColor kColorCyan{44, 215, 255};     // *COLOR-CYAN*
inline const QColor kColorDarkGreen{24, 125, 56};  // *COLOR-DARK-GREEN*
inline const QColor kColorBrown{110, 85, 50};     // *COLOR-BROWN*

class LanguageElementInfoPane : public QPlainTextEdit, public ThemedPane {
  Q_OBJECT
 public:
  explicit LanguageElementInfoPane(QWidget* parent = nullptr);

  // LEIP-DISPLAY-ELEMENTS: the text of the elements, the cursor at its beginning.
  void display_elements(const std::vector<model::Handle>& elements);
  // The format of a face in the present theme.
  QTextCharFormat face(model::DetailsFace face) const;
  void update_theme_colors(const ThemeColors& colors) override;

 private:
  std::vector<model::Handle> elements_;
  QColor foreground_ = Qt::black;
  QColor background_ = Qt::white;
};

}  // namespace ide
