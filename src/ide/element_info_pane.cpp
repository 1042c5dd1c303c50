/*
 * Shows the details of a list of elements as coloured, read-only text. display_elements keeps the
 * elements and builds the document piece by piece, with face() working out each format from the
 * stored theme colours. The colours become part of the inserted text, so a theme change stores the
 * new colours first and then displays the kept elements again.
 */
#include "ide/element_info_pane.h"

#include <QTextCursor>

namespace ide {

LanguageElementInfoPane::LanguageElementInfoPane(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("language-element-info");
  setAccessibleName("Details");
  setReadOnly(true);
  // The text is replaced as a whole at each display, so no undo steps are recorded for it.
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WordWrap);
  QFont f = font();
  f.setPointSize(12);
  setFont(f);
  setMinimumSize(100, 100);  // the panel itself may be as narrow as its minimum width
}

QTextCharFormat LanguageElementInfoPane::face(model::DetailsFace face) const {
  QTextCharFormat f;
  auto styled = [&](const QColor& color, bool italic) {
    f.setForeground(color);
    f.setFontItalic(italic);
  };
  // The program's fixed colours, made readable on this theme's background.
  auto fixed = [&](const QColor& color) { return readable_on(color, background_); };
  switch (face) {
    case model::DetailsFace::None:
    case model::DetailsFace::Base: styled(foreground_, false); break;
    case model::DetailsFace::DocType: styled(foreground_, true); break;
    case model::DetailsFace::SectionTitle: styled(fixed(kColorOrange), false); break;
    case model::DetailsFace::FunctionDoc: styled(fixed(kColorNavy), true); break;
    case model::DetailsFace::VariableDoc: styled(fixed(kColorCyan), true); break;
    case model::DetailsFace::SpecialOpDoc: styled(fixed(kColorDarkGreen), true); break;
    case model::DetailsFace::ClassDoc: styled(fixed(kColorBrown), true); break;
  }
  return f;
}

void LanguageElementInfoPane::display_elements(const std::vector<model::Handle>& elements) {
  // update_theme_colors passes elements_ itself, so this can be a self-assignment, which leaves a
  // std::vector unchanged.
  elements_ = elements;
  clear();
  QTextCursor c(document());
  // One edit block around the insertions lets the document lay itself out once, not after each
  // piece.
  c.beginEditBlock();
  for (const model::DetailsPiece& piece : model::details_text(elements))
    c.insertText(QString::fromStdString(piece.text), face(piece.face));
  c.endEditBlock();
  // The insertions went through a separate cursor; this puts the pane's own one at the top and
  // scrolls there.
  moveCursor(QTextCursor::Start);
}

void LanguageElementInfoPane::update_theme_colors(const ThemeColors& colors) {
  foreground_ = colors.foreground;
  background_ = colors.background;
  QPalette p = palette();
  p.setColor(QPalette::Base, colors.background);
  p.setColor(QPalette::Text, colors.foreground);
  setPalette(p);
  if (!elements_.empty()) display_elements(elements_);
}

}  // namespace ide
