#pragma once
// The panes of the main window that their own parts of the program fill: the file tree, the
// find bar and the file-information panel. Each is a real widget in
// its place, empty for now. (The open file editors are in file_switchable_layout.h.)
#include <QFrame>

namespace ide {

// FILE-TREE-VIEW-INTERFACE
class FileTreeViewInterface : public QFrame {
  Q_OBJECT
 public:
  explicit FileTreeViewInterface(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName("file-tree");
    setFrameShape(QFrame::StyledPanel);
  }
};

// FIND-BAR
class FindBar : public QFrame {
  Q_OBJECT
 public:
  explicit FindBar(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName("find-bar");
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(32);
  }
};

// FILE-INFO-PANEL
class FileInfoPanel : public QFrame {
  Q_OBJECT
 public:
  explicit FileInfoPanel(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName("file-info");
    setFrameShape(QFrame::StyledPanel);
  }
};

}  // namespace ide
