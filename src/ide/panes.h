#pragma once
// The language-elements panel, a real widget in its place, empty for now. (The file tree, the find
// bar, the file-information panel and the open file editors have files of their own.)
#include <QFrame>

namespace ide {

// LANGUAGE-ELEMENTS-INTERFACE
class LanguageElementsInterface : public QFrame {
  Q_OBJECT
 public:
  explicit LanguageElementsInterface(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName("language-elements");
    setFrameShape(QFrame::StyledPanel);
  }
};

}  // namespace ide
