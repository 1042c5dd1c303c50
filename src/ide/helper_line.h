#pragma once
// The helper line at the bottom of the main window: one line of text, exactly one text line high.
#include <QFont>
#include <QString>
#include <QWidget>

#include "ide/themed_pane.h"

namespace ide {

class HelperLine : public QWidget, public ThemedPane {
  Q_OBJECT

 public:
  explicit HelperLine(QWidget* parent = nullptr);

  const QString& message() const { return message_; }
  // IDE-HELPER-EDITOR-MESSAGE: may be called from any thread; the change happens in the GUI thread.
  void set_message(const QString& text);
  // The height from the extent of "Áy" in the editor font.
  void set_editor_font(const QFont& font);

  const QColor& foreground() const { return foreground_; }
  const QColor& background() const { return background_; }
  void update_theme_colors(const ThemeColors& colors) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  QFont font_;
  QColor foreground_ = Qt::black;
  QColor background_ = Qt::white;
};

}  // namespace ide
