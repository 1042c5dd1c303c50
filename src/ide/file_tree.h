#pragma once
// FILE-TREE-VIEW-INTERFACE: the left-hand panel. The current course's files in one folder per
// lecture up to the current one, then "no lecture" and "outside course" when such files exist;
// each file with the icon of its kind and state. Nodes are named by text: a file by its full
// name, a folder by ":LECTURE n", ":NO" or ":OUTSIDE-COURSE".
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "ide/themed_pane.h"
#include "model/course_file_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ide {

// LISP-FILE-NODE-P and PDF-FILE-NODE-P: a path of type "lisp" / "pdf", without regard to case.
bool lisp_file_node_p(const QString& node);
bool pdf_file_node_p(const QString& node);
// A folder node (":LECTURE 3", ":NO", ":OUTSIDE-COURSE") rather than a file.
bool folder_node_p(const QString& node);

class FileTreeViewInterface : public QWidget, public ThemedPane {
  Q_OBJECT

 public:
  explicit FileTreeViewInterface(QWidget* parent = nullptr);

  QTreeWidget* tree() const { return tree_; }

  // FTV-REFRESH: the course's files read again, the roots rebuilt, the current lecture open.
  void refresh();
  // FTV-REFRESH-KEEPING-STATE: refresh, then the same roots expanded and the node selected again.
  void refresh_keeping_state(const std::optional<QString>& select = std::nullopt);
  // FTV-SET-FILES-METADATA with the course's tree as read.
  void set_files(const model::CourseFileTree& files);
  const model::CourseFileTree& files() const { return files_; }

  // FTV-SELECT-FILE, FTV-SELECT-NODE: select and reveal without calling the selection callback.
  void select_file(const QString& path);
  void select_node(const QString& node);
  // FTV-UPDATE-FILE: that file's node redrawn with its present state.
  void update_file(const QString& path);
  // Every file's icon redrawn from the course's present states (after loading).
  void update_states();

  // FTV-FILE-NODE: the listed file of that path, if any; FTV-FILE-PARENT: its folder node.
  std::optional<model::CourseFileEntry> file_node(const QString& path) const;
  QString file_parent(const QString& path) const;
  // FTV-NODE-PRINT.
  QString node_label(const QString& node) const;
  QString selected_node() const;
  // The id of the image the node shows (FILE-CODE-NEW, FOLDER-CLOSED, ...), "" for none.
  QString image_id(const QString& node) const;
  // The node's row in the tree, for the pointer and the keyboard.
  QTreeWidgetItem* item(const QString& node) const { return item_of(node); }
  QStringList expanded_roots() const;

  void update_theme_colors(const ThemeColors& colors) override;

 Q_SIGNALS:
  void node_selected(const QString& node);   // SELECTION-CALLBACK: the user selected the node
  void node_activated(const QString& node);  // ACTION-CALLBACK: double click or Return
  void refresh_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* item_of(const QString& node) const;
  void set_icon(QTreeWidgetItem* item, const model::CourseFileEntry& file);
  void show_context_menu(const QPoint& at);
  void redraw_icons();

  QTreeWidget* tree_;
  model::CourseFileTree files_;
  bool dark_ = false;
  int silent_ = 0;  // selections made by the program, not the user
};

}  // namespace ide
