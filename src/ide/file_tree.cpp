/*
 * Shows a course's files as a tree of folders and their files, and reports what the user selects
 * or activates as signals. A row carries its node name and image id as item data, and lookups go
 * by that name, because set_files throws the rows away and builds new ones. files_ keeps the
 * entries behind the rows, so icons can be redrawn without asking the model again. Code here that
 * changes the selection raises silent_ meanwhile, so that node_selected is not sent for it.
 */
#include "ide/file_tree.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ide/file_icons.h"

namespace ide {
namespace {

// Roles from Qt::UserRole up are left to applications, so these values do not disturb the text,
// icon and tooltip Qt keeps on the same item.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kFileTreeMinSize = 230;

// The leading colon is what folder_node_p tests for. Lecture 3 gives ":LECTURE 3"; the name stays
// the same across a rebuild, so expanded roots can be found again by it.
QString folder_node(const model::LectureFolder& folder) {
  switch (folder.kind) {
    case model::LectureFolder::Kind::Lecture: return QString(":LECTURE %1").arg(folder.lecture);
    case model::LectureFolder::Kind::NoLecture: return ":NO";
    case model::LectureFolder::Kind::OutsideCourse: return ":OUTSIDE-COURSE";
  }
  return {};
}

// The suffix is what follows the last dot, so "a.b.lisp" gives "lisp". A folder gives an empty
// type and so matches neither predicate below.
QString file_type(const QString& node) { return folder_node_p(node) ? QString() : QFileInfo(node).suffix(); }

}  // namespace

// The first character alone decides, so file nodes have to be paths that do not begin with a
// colon.
bool folder_node_p(const QString& node) { return node.startsWith(':'); }
bool lisp_file_node_p(const QString& node) { return file_type(node).compare("lisp", Qt::CaseInsensitive) == 0; }
bool pdf_file_node_p(const QString& node) { return file_type(node).compare("pdf", Qt::CaseInsensitive) == 0; }

FileTreeViewInterface::FileTreeViewInterface(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget) {
  setObjectName("file-tree");
  setAccessibleName("File tree");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the tree a child of this widget, which then deletes it.
  layout->addWidget(tree_);
  tree_->setObjectName("file-tree-view");
  tree_->setAccessibleName("Course files");
  tree_->setColumnCount(1);
  tree_->setHeaderLabel("Files");
  tree_->header()->setSectionsClickable(false);
  // Long file names are shown whole; the tree scrolls sideways instead of cutting them.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A stretched last section overrides its resize mode, and with one column the last section is
  // the one sized to the names.
  tree_->header()->setStretchLastSection(false);
  // ...and the column fills a pane wider than the names, so the header and the selection do too.
  tree_->viewport()->installEventFilter(this);
  // selected_node reads the first selected item and relies on there being one at most.
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setIconSize(QSize(16, 16));
  tree_->setExpandsOnDoubleClick(true);
  tree_->setMinimumSize(kFileTreeMinSize, kFileTreeMinSize);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Key presses arrive at the tree itself, resizes of the visible area at its viewport, hence a
  // filter on both.
  tree_->installEventFilter(this);
  // The signal carries no item, so the node is read back from the tree; a selection that became
  // empty is not reported.
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (silent_) return;
    const QString node = selected_node();
    if (!node.isEmpty()) Q_EMIT node_selected(node);
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    Q_EMIT node_activated(item->data(0, kNodeRole).toString());
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, &FileTreeViewInterface::show_context_menu);
}

bool FileTreeViewInterface::eventFilter(QObject* watched, QEvent* event) {
  // Return on a node does what a double click does (a folder opens or closes as well).
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && tree_->currentItem()) {
      QTreeWidgetItem* item = tree_->currentItem();
      // The folder is toggled before the signal goes out. The item is not touched afterwards, so a
      // receiver may rebuild the tree.
      if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
      Q_EMIT node_activated(item->data(0, kNodeRole).toString());
      return true;
    }
  }
  if (watched == tree_->viewport() && event->type() == QEvent::Resize)
    tree_->header()->setMinimumSectionSize(static_cast<QResizeEvent*>(event)->size().width());
  // The resize is passed on as well, since the viewport still has to handle it.
  return QWidget::eventFilter(watched, event);
}

// The point is in the viewport's coordinates, as itemAt expects; it is mapped to the screen just
// before the menu opens.
void FileTreeViewInterface::show_context_menu(const QPoint& at) {
  QTreeWidgetItem* item = tree_->itemAt(at);
  QMenu menu(this);
  if (item) {
    const QString node = item->data(0, kNodeRole).toString();
    if (!folder_node_p(node)) {
      // A file that is neither Lisp nor PDF gets an empty title and therefore no open entry.
      const QString title = pdf_file_node_p(node) ? "Open in Viewer" : lisp_file_node_p(node) ? "Open" : QString();
      if (!title.isEmpty()) menu.addAction(title, this, [this, node] { Q_EMIT node_activated(node); });
    } else {
      menu.addAction(item->isExpanded() ? "Collapse" : "Expand", this,
                     [item] { item->setExpanded(!item->isExpanded()); });
    }
    menu.addSeparator();
  }
  menu.addAction("Refresh", this, [this] { refresh_keeping_state(); });
  // exec returns once the menu has closed, so the menu can live on the stack.
  menu.exec(tree_->viewport()->mapToGlobal(at));
}

void FileTreeViewInterface::refresh() { set_files(model::course_file_tree()); }

void FileTreeViewInterface::set_files(const model::CourseFileTree& files) {
  // A counter rather than a flag, so that nested silent sections stay silent until the outermost
  // one ends.
  ++silent_;
  files_ = files;
  tree_->clear();
  const QString course = QString::fromStdString(files_.course_name);
  tree_->setHeaderLabel(course.isEmpty() ? QString("Files") : QString("%1 Files").arg(course));
  const QIcon folder_icon = file_image(folder_image_id(), dark_);
  for (const model::LectureFolder& folder : files_.folders) {
    // Constructing an item with its parent inserts it there, and the tree owns it from then on.
    auto* root = new QTreeWidgetItem(tree_, {QString::fromStdString(folder.label)});
    root->setData(0, kNodeRole, folder_node(folder));
    root->setIcon(0, folder_icon);
    root->setData(0, kImageRole, folder_image_id());
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    for (const model::CourseFileEntry& file : folder.files) {
      auto* child = new QTreeWidgetItem(root, {QString::fromStdString(file.name)});
      // The node name must be set before set_icon, which builds the tooltip from it.
      child->setData(0, kNodeRole, QString::fromStdString(file.path));
      child->setToolTip(0, QString::fromStdString(file.path));
      set_icon(child, file);
    }
    // An empty folder loses the expand arrow it was given above.
    if (folder.files.empty()) root->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (folder.kind == model::LectureFolder::Kind::Lecture && folder.lecture == files_.current_lecture)
      root->setExpanded(true);
  }
  --silent_;
}

// The state is read before refresh destroys the rows. A given node replaces the present selection;
// a given empty string leaves nothing selected.
void FileTreeViewInterface::refresh_keeping_state(const std::optional<QString>& select) {
  const QStringList expanded = expanded_roots();
  const QString selected = select ? *select : selected_node();
  refresh();
  ++silent_;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    // Adds to the root that refresh opened for the current lecture; none is closed here.
    if (expanded.contains(root->data(0, kNodeRole).toString())) root->setExpanded(true);
  }
  --silent_;
  if (!selected.isEmpty()) select_node(selected);
}

QStringList FileTreeViewInterface::expanded_roots() const {
  QStringList out;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    if (tree_->topLevelItem(i)->isExpanded()) out << tree_->topLevelItem(i)->data(0, kNodeRole).toString();
  return out;
}

QString FileTreeViewInterface::selected_node() const {
  const QList<QTreeWidgetItem*> items = tree_->selectedItems();
  return items.isEmpty() ? QString() : items.front()->data(0, kNodeRole).toString();
}

QString FileTreeViewInterface::image_id(const QString& node) const {
  QTreeWidgetItem* item = item_of(node);
  return item ? item->data(0, kImageRole).toString() : QString();
}

// Compares names exactly, a root before its files, and returns the first match or null. The
// pointer is good until the next set_files.
QTreeWidgetItem* FileTreeViewInterface::item_of(const QString& node) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    if (root->data(0, kNodeRole).toString() == node) return root;
    for (int j = 0; j < root->childCount(); ++j)
      if (root->child(j)->data(0, kNodeRole).toString() == node) return root->child(j);
  }
  return nullptr;
}

// Searches files_ rather than the rows, so a folder node gives nothing. The result is a copy.
std::optional<model::CourseFileEntry> FileTreeViewInterface::file_node(const QString& path) const {
  for (const model::LectureFolder& folder : files_.folders)
    for (const model::CourseFileEntry& file : folder.files)
      if (QString::fromStdString(file.path) == path) return file;
  return std::nullopt;
}

QString FileTreeViewInterface::file_parent(const QString& path) const {
  for (const model::LectureFolder& folder : files_.folders)
    for (const model::CourseFileEntry& file : folder.files)
      if (QString::fromStdString(file.path) == path) return folder_node(folder);
  return {};
}

// Without a row, a folder is labelled by its node name and a file by the last part of its path:
// "/c/one/a.lisp" gives "a.lisp".
QString FileTreeViewInterface::node_label(const QString& node) const {
  if (QTreeWidgetItem* item = item_of(node)) return item->text(0);
  return folder_node_p(node) ? node : QFileInfo(node).fileName();
}

// A file that is already selected is left alone, without scrolling back to it.
void FileTreeViewInterface::select_file(const QString& path) {
  QTreeWidgetItem* item = item_of(path);
  if (!item || folder_node_p(path) || selected_node() == path) return;
  ++silent_;
  if (item->parent()) item->parent()->setExpanded(true);
  // In single-selection mode, making an item current also selects it.
  tree_->setCurrentItem(item);
  tree_->scrollToItem(item);
  --silent_;
}

void FileTreeViewInterface::select_node(const QString& node) {
  if (!folder_node_p(node)) {
    select_file(node);
    return;
  }
  QTreeWidgetItem* item = item_of(node);
  // A folder node has to be a root; a row with a parent is refused.
  if (!item || item->parent() || selected_node() == node) return;
  ++silent_;
  tree_->setCurrentItem(item);
  tree_->scrollToItem(item);
  --silent_;
}

void FileTreeViewInterface::set_icon(QTreeWidgetItem* item, const model::CourseFileEntry& file) {
  const QString id = file_image_id(file);
  item->setIcon(0, file_image(id, dark_));
  item->setData(0, kImageRole, id);
  // The icon's states in words, for the tooltip and screen readers.
  QStringList states;
  // The loaded state counts for source files alone. A source that is new and not loaded gets the
  // tooltip "path (not loaded, new)".
  if (file.kind == model::CourseFileKind::Source && !file.loaded_p) states << "not loaded";
  if (file.read_only) states << "read-only";
  if (file.new_p) states << "new";
  const QString path = item->data(0, kNodeRole).toString();
  item->setToolTip(0, states.isEmpty() ? path : path + " (" + states.join(", ") + ")");
}

// Changes both the row and the entry in files_; with the row alone, the next redraw_icons would
// bring the old state back. Nothing happens when the row or the model's entry is missing.
void FileTreeViewInterface::update_file(const QString& path) {
  QTreeWidgetItem* item = item_of(path);
  if (!item) return;
  const std::optional<model::CourseFileEntry> now = model::course_file_entry(path.toStdString());
  if (!now) return;
  for (model::LectureFolder& folder : files_.folders)
    for (model::CourseFileEntry& file : folder.files)
      if (QString::fromStdString(file.path) == path) file = *now;
  set_icon(item, *now);
}

// Keeps the rows, so selection and expansion survive. A file that is new in the model gets no row
// here, and one that has gone keeps its last state.
void FileTreeViewInterface::update_states() {
  const model::CourseFileTree now = model::course_file_tree();
  for (const model::LectureFolder& folder : now.folders)
    for (const model::CourseFileEntry& file : folder.files) {
      const QString path = QString::fromStdString(file.path);
      if (QTreeWidgetItem* item = item_of(path)) set_icon(item, file);
    }
  // Matches entries by path, comparing every kept entry with every fresh one: 100 files take
  // 10,000 comparisons.
  for (model::LectureFolder& folder : files_.folders)
    for (model::CourseFileEntry& file : folder.files)
      for (const model::LectureFolder& f : now.folders)
        for (const model::CourseFileEntry& n : f.files)
          if (n.path == file.path) file = n;
}

// Works from the states in files_. The folders' stored image id stays, since it does not depend on
// the theme.
void FileTreeViewInterface::redraw_icons() {
  const QIcon folder_icon = file_image(folder_image_id(), dark_);
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) tree_->topLevelItem(i)->setIcon(0, folder_icon);
  for (const model::LectureFolder& folder : files_.folders)
    for (const model::CourseFileEntry& file : folder.files)
      if (QTreeWidgetItem* item = item_of(QString::fromStdString(file.path))) set_icon(item, file);
}

void FileTreeViewInterface::update_theme_colors(const ThemeColors& colors) {
  if (colors.dark == dark_ && tree_->topLevelItemCount() > 0) return;
  // Set before the redraw, which picks the images by dark_.
  dark_ = colors.dark;
  redraw_icons();
}

}  // namespace ide
