#pragma once
// FILE-INFO-PANEL: one node of the file tree shown in the editor area: its large icon, its label
// and, for a lecture document, a button that opens it.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace ide {

constexpr int kFileInfoPanelIconSize = 64;  // *FILE-INFO-PANEL-ICON-SIZE*

class FileInfoPanel : public QWidget {
  Q_OBJECT

 public:
  explicit FileInfoPanel(QWidget* parent = nullptr);

  // SET-FILE-INFO-PANEL-CONTENTS: the button shows only when it has a text.
  void set_contents(const QIcon& image, const QString& text, const std::optional<QString>& button_text = std::nullopt);

  QLabel* icon_pane() const { return icon_; }
  QLabel* title_pane() const { return title_; }
  QPushButton* button() const { return button_; }

 Q_SIGNALS:
  void button_pressed();  // FIP-CALL-BUTTON-CALLBACK

 private:
  QIcon image_;
  QLabel* icon_;
  QLabel* title_;
  QPushButton* button_;
};

}  // namespace ide
