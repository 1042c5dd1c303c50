/*
 * Lets the user pick an ordered list of files in a dialog with two panes, the files still
 * available on the left and the chosen ones on the right. chosen_ holds the choice; the buttons
 * and the drops work out a new list from it and hand that to di_set_chosen, which rebuilds both
 * panes and the button states. Drags carry file paths under a format that tells which pane they
 * left, and the receiving pane passes them to the dialog instead of moving rows itself. On Choose,
 * the paths are reduced to names, which an optional check may refuse before the dialog closes.
 */
#include "ide/dependees_interface.h"

#include "ide/file_icons.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QDrag>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ide {

// The two formats must differ: a drop handler has only the format to tell a file being added from
// one being reordered or removed.
const char* const kDependeesCandidatesFormat = "application/x-vx-dependees-candidates";
const char* const kDependeesChosenFormat = "application/x-vx-dependees-chosen";

// Moves each selected entry one place, unless it is at the edge or its neighbour there is selected
// too, so a block keeps its order. With A B C D and B, C selected, moving up swaps B with A, then
// C with A, and gives B C A D. With A, B selected nothing moves, since A has no place above it and
// B stops behind A.
QStringList di_list_move(const QStringList& list, const QStringList& selected, bool up) {
  QStringList out = list;
  auto chosen = [&](int i) { return selected.contains(out[i]); };
  if (up) {
    for (int i = 1; i < out.size(); ++i)
      if (chosen(i) && !chosen(i - 1)) out.swapItemsAt(i, i - 1);
  } else {
    // Runs from the bottom, so that an entry already moved down is not met again and carried
    // further. The start is computed as a signed number: for an empty list it is -2 and the loop
    // does not run.
    for (int i = static_cast<int>(out.size()) - 2; i >= 0; --i)
      if (chosen(i) && !chosen(i + 1)) out.swapItemsAt(i, i + 1);
  }
  return out;
}

QStringList di_list_insert(const QStringList& list, const QStringList& files, int position) {
  QStringList out = list;
  // A position outside the list is pulled to its nearest end. Advancing it after each insertion
  // keeps the files in their given order: X, Y put into A B C at 1 give A X Y B C.
  int at = std::clamp(position, 0, static_cast<int>(out.size()));
  for (const QString& f : files) out.insert(at++, f);
  return out;
}

namespace {

QMimeData* paths_data(const char* format, const QStringList& paths) {
  auto* data = new QMimeData;
  data->setData(format, paths.join('\n').toUtf8());
  return data;
}

QStringList paths_of(const QMimeData* data, const char* format) {
  // Skipping empty parts makes an empty payload an empty list, where a plain split would give one
  // empty path.
  return QString::fromUtf8(data->data(format)).split('\n', Qt::SkipEmptyParts);
}

// A drag of rows whose drop the dialog carries out itself, rebuilding both lists: the view must
// not remove the dragged rows afterwards, as a moving drag of an item view does (that made a row
// moved within the right list vanish from it).
void drag_rows(QWidget* source, QMimeData* data) {
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  // exec returns when the drag has ended; by then a drop inside this dialog has already rebuilt
  // the panes. Its result is ignored, because no rows are left to remove here.
  drag->exec(Qt::MoveAction);
}

// The left list: offers its rows to drag, accepts only rows of the chosen list (to remove them).
class CandidatesTree : public QTreeWidget {
 public:
  explicit CandidatesTree(DependeesInterface* owner) : owner_(owner) {
    setDragEnabled(true);
    setAcceptDrops(true);
    // No indicator, because the place of a drop does not matter here: a file that returns takes
    // its place in the candidates' order.
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
  }

 protected:
  QStringList mimeTypes() const override { return {kDependeesCandidatesFormat}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    QStringList paths;
    for (QTreeWidgetItem* i : items) paths << i->data(0, Qt::UserRole).toString();
    return paths_data(kDependeesCandidatesFormat, paths);
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  void startDrag(Qt::DropActions) override { drag_rows(this, mimeData(selectedItems())); }
  void dragEnterEvent(QDragEnterEvent* e) override { accept_if_chosen(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { accept_if_chosen(e); }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasFormat(kDependeesChosenFormat)) return e->ignore();
    // This rebuilds the very tree that is handling the event. The base class's dropEvent is not
    // called, so it neither inserts rows nor touches the items that were just deleted.
    owner_->drop_on_candidates(paths_of(e->mimeData(), kDependeesChosenFormat));
    e->setDropAction(Qt::MoveAction);
    e->accept();
  }

 private:
  // Takes the common base class, so that the enter and move events share one test. Both have to be
  // accepted for the drop to be delivered.
  void accept_if_chosen(QDropEvent* e) {
    if (e->mimeData()->hasFormat(kDependeesChosenFormat)) {
      e->setDropAction(Qt::MoveAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  DependeesInterface* owner_;
};

// The right list: offers its rows to drag, accepts rows of either list at the pointed place.
class ChosenList : public QListWidget {
 public:
  explicit ChosenList(DependeesInterface* owner) : owner_(owner) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
  }

 protected:
  QStringList mimeTypes() const override { return {kDependeesChosenFormat, kDependeesCandidatesFormat}; }
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    QStringList paths;
    for (QListWidgetItem* i : items) paths << i->data(Qt::UserRole).toString();
    return paths_data(kDependeesChosenFormat, paths);
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  void startDrag(Qt::DropActions) override { drag_rows(this, mimeData(selectedItems())); }
  void dragEnterEvent(QDragEnterEvent* e) override { accept_ours(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { accept_ours(e); }
  void dropEvent(QDropEvent* e) override {
    const bool from_chosen = e->mimeData()->hasFormat(kDependeesChosenFormat);
    if (!from_chosen && !e->mimeData()->hasFormat(kDependeesCandidatesFormat)) return e->ignore();
    // Before the pointed row, after it when the pointer is in its lower half, else at the end.
    const QPoint pos = e->position().toPoint();
    // -1 stands for no row under the pointer. For a row 2 that covers y 40 to 59 the centre is 49,
    // so a drop at y 45 gives row 2 and one at y 55 gives row 3.
    int row = -1;
    if (QListWidgetItem* at = itemAt(pos)) {
      row = this->row(at);
      if (pos.y() > visualItemRect(at).center().y()) ++row;
    }
    owner_->drop_on_chosen(paths_of(e->mimeData(), from_chosen ? kDependeesChosenFormat : kDependeesCandidatesFormat),
                           from_chosen, row);
    e->setDropAction(Qt::MoveAction);
    e->accept();
  }

 private:
  void accept_ours(QDropEvent* e) {
    const QMimeData* d = e->mimeData();
    if (d->hasFormat(kDependeesChosenFormat) || d->hasFormat(kDependeesCandidatesFormat)) {
      e->setDropAction(Qt::MoveAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  DependeesInterface* owner_;
};

// The accessible name is passed separately because some buttons show only an arrow. The button has
// no parent until a layout of the dialog takes it in.
QPushButton* button(const QString& text, const char* name, const QString& accessible) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  b->setAccessibleName(accessible);
  return b;
}

}  // namespace

DependeesInterface::DependeesInterface(std::vector<model::DependeeCandidate> candidates,
                                       const QStringList& selected_names, CheckFunction check, QWidget* parent)
    : QDialog(parent), VarnixInterface(this), files_metadata_(std::move(candidates)), check_(std::move(check)) {
  setObjectName("dependees-interface");
  setWindowTitle("Dependencies");
  setAccessibleName("Dependencies");
  // files_ repeats the candidates' paths in the same order; looking up names and adding files both
  // rely on that order.
  for (const model::DependeeCandidate& c : files_metadata_) files_ << QString::fromStdString(c.path);

  auto* tree = new CandidatesTree(this);
  candidates_pane_ = tree;
  candidates_pane_->setObjectName("candidates");
  candidates_pane_->setAccessibleName("Available files:");
  candidates_pane_->setColumnCount(2);
  candidates_pane_->setHeaderLabels({"File", "Lecture"});
  candidates_pane_->setRootIsDecorated(false);
  candidates_pane_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* list = new ChosenList(this);
  chosen_pane_ = list;
  chosen_pane_->setObjectName("chosen");
  chosen_pane_->setAccessibleName("Depends on:");
  chosen_pane_->setSelectionMode(QAbstractItemView::ExtendedSelection);

  add_ = button(QString::fromUtf8("\u2192"), "add", "Add");
  remove_ = button(QString::fromUtf8("\u2190"), "remove", "Remove");
  up_ = button(QString::fromUtf8("\u2191"), "up", "Move up");
  down_ = button(QString::fromUtf8("\u2193"), "down", "Move down");
  choose_ = button("Choose", "choose", "Choose");
  choose_->setDefault(true);
  QPushButton* cancel = button("Cancel", "cancel", "Cancel");

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Available files:"));
  left->addWidget(candidates_pane_, 1);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch(1);
  auto* moves = new QHBoxLayout;
  moves->addWidget(up_);
  moves->addWidget(down_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Depends on:"));
  right->addWidget(chosen_pane_, 1);
  right->addLayout(moves);
  auto* row = new QHBoxLayout;
  row->addLayout(left, 3);
  row->addLayout(middle);
  row->addLayout(right, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(choose_);
  buttons->addWidget(cancel);
  // Made with the dialog as its parent, this becomes the dialog's own layout. The widgets in the
  // layouts added to it become children of the dialog, which deletes them with itself.
  auto* column = new QVBoxLayout(this);
  column->addLayout(row, 1);
  column->addLayout(buttons);

  connect(candidates_pane_, &QTreeWidget::itemSelectionChanged, this, &DependeesInterface::di_update_enabled);
  connect(chosen_pane_, &QListWidget::itemSelectionChanged, this, &DependeesInterface::di_update_enabled);
  connect(add_, &QPushButton::clicked, this, &DependeesInterface::di_add);
  connect(remove_, &QPushButton::clicked, this, &DependeesInterface::di_remove);
  connect(up_, &QPushButton::clicked, this, [this] { di_move(true); });
  connect(down_, &QPushButton::clicked, this, [this] { di_move(false); });
  connect(choose_, &QPushButton::clicked, this, &DependeesInterface::di_exit);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Has to come after the panes and buttons exist, since it fills the former and enables the
  // latter. The column widths below are measured from the rows it adds.
  di_set_chosen(di_files_for_names(selected_names));
  for (int c = 0; c < 2; ++c) candidates_pane_->resizeColumnToContents(c);
  // Wide enough to show both columns of the longest name, within half the screen.
  const int both = candidates_pane_->header()->length() + 2 * candidates_pane_->frameWidth() +
                   candidates_pane_->verticalScrollBar()->sizeHint().width();
  candidates_pane_->setMinimumWidth(std::min(both, screen()->availableGeometry().width() / 2));
  update_element_theme_colors();
}

// Drops the directory and only the last suffix: "week1/sort.v2.lisp" becomes "sort.v2".
QString DependeesInterface::name_of(const QString& path) const { return QFileInfo(path).completeBaseName(); }

// Keeps the order of the names, not that of the candidates. Case is ignored, the first candidate
// that matches wins, and a name without a candidate is left out.
QStringList DependeesInterface::di_files_for_names(const QStringList& names) const {
  QStringList out;
  for (const QString& name : names)
    for (const QString& f : files_)
      if (name_of(f).compare(name, Qt::CaseInsensitive) == 0) {
        out << f;
        break;
      }
  return out;
}

// The one place that changes chosen_ and the rows. Clearing the panes loses their selection, so
// callers pass in select the files that are to be selected on the right afterwards; the left pane
// starts with nothing selected.
void DependeesInterface::di_set_chosen(const QStringList& chosen, const QStringList& select) {
  chosen_ = chosen;
  const QIcon icon = file_image("FILE-CODE", VarnixInterface::application_dark_p());  // as the file tree shows it
  chosen_pane_->clear();
  for (const QString& f : chosen_) {
    auto* item = new QListWidgetItem(icon, QFileInfo(f).fileName(), chosen_pane_);
    item->setData(Qt::UserRole, f);
    item->setSelected(select.contains(f));
  }
  candidates_pane_->clear();
  for (const model::DependeeCandidate& c : files_metadata_) {
    const QString path = QString::fromStdString(c.path);
    // A chosen file is not listed on the left, so it cannot be added a second time from there.
    if (chosen_.contains(path)) continue;
    auto* item = new QTreeWidgetItem(candidates_pane_, {QString::fromStdString(c.file_name),
                                                        QString::fromStdString(c.lecture_label)});
    item->setIcon(0, icon);
    item->setData(0, Qt::UserRole, path);
  }
  // Selection signals may already have run this while the panes were half filled, or not at all if
  // no selection changed; this call settles the buttons for the finished state.
  di_update_enabled();
}

QStringList DependeesInterface::selected_candidates() const {
  QStringList out;
  for (QTreeWidgetItem* i : candidates_pane_->selectedItems()) out << i->data(0, Qt::UserRole).toString();
  return out;
}

QStringList DependeesInterface::selected_chosen() const {
  QStringList out;
  // Walks the rows from top to bottom, so the result follows the order of chosen_.
  // di_update_enabled depends on that when it compares the selection with a stretch of chosen_.
  for (int r = 0; r < chosen_pane_->count(); ++r)
    if (chosen_pane_->item(r)->isSelected()) out << chosen_pane_->item(r)->data(Qt::UserRole).toString();
  return out;
}

void DependeesInterface::di_update_enabled() {
  const QStringList right = selected_chosen();
  add_->setEnabled(!selected_candidates().isEmpty());
  remove_->setEnabled(!right.isEmpty());
  // Moving up is pointless only when the selection is exactly the first rows, moving down when it
  // is exactly the last. With A B C and A, C selected both stay enabled: moving up leaves A in
  // place and gives A C B.
  up_->setEnabled(!right.isEmpty() && chosen_.mid(0, right.size()) != right);
  down_->setEnabled(!right.isEmpty() && chosen_.mid(chosen_.size() - right.size()) != right);
}

void DependeesInterface::di_add() {
  // In the candidates' order, as the left list shows them.
  QStringList added;
  for (const QString& f : files_)
    if (selected_candidates().contains(f)) added << f;
  // The added files stay selected, so they can be moved into place at once.
  di_set_chosen(chosen_ + added, added);
}

void DependeesInterface::di_remove() {
  QStringList kept = chosen_;
  for (const QString& f : selected_chosen()) kept.removeAll(f);
  di_set_chosen(kept);
}

void DependeesInterface::di_move(bool up) {
  // Read before the rebuild, which clears the pane, and passed on again so that repeated clicks
  // keep moving the same files.
  const QStringList selected = selected_chosen();
  di_set_chosen(di_list_move(chosen_, selected, up), selected);
}

void DependeesInterface::drop_on_chosen(const QStringList& files, bool from_chosen, int row) {
  // A negative row means the end of the list, and a row beyond the end is held to it.
  int position = row < 0 ? static_cast<int>(chosen_.size()) : std::min(row, static_cast<int>(chosen_.size()));
  QStringList kept = chosen_;
  if (from_chosen) {
    for (const QString& f : files)
      if (chosen_.indexOf(f) >= 0 && chosen_.indexOf(f) < position) --position;
    for (const QString& f : files) kept.removeAll(f);
  }
  QStringList dropped;
  // Paths that are not among this dialog's candidates are ignored, as are files still in the list.
  // Files dragged within the right pane were taken out of kept above, so they pass.
  for (const QString& f : files)
    if (files_.contains(f) && !kept.contains(f)) dropped << f;
  di_set_chosen(di_list_insert(kept, dropped, position), dropped);
}

void DependeesInterface::drop_on_candidates(const QStringList& files) {
  QStringList kept = chosen_;
  for (const QString& f : files) kept.removeAll(f);
  di_set_chosen(kept);
}

void DependeesInterface::di_exit() {
  QStringList names;
  for (const QString& f : chosen_) names << name_of(f);
  // The check gets the names in their chosen order. A returned text refuses them: it is shown, and
  // the dialog stays open with the choice intact. Without a check the names are accepted as they
  // are.
  if (check_) {
    if (std::optional<QString> refused = check_(names)) {
      QMessageBox box(QMessageBox::Warning, "VX Varnix", *refused, QMessageBox::Ok, this);
      box.setObjectName("dependees-refused");
      // As plain text, so that characters such as "<" in the message are not read as markup.
      box.setTextFormat(Qt::PlainText);
      box.exec();
      return;
    }
  }
  // Set only once the names have passed; a refusal or Cancel leaves result_ untouched.
  result_ = names;
  accept();
}

}  // namespace ide
