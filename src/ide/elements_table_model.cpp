/*
 * Holds the element rows for a table view and decides which of them are shown and in what order.
 * The model hands out display texts and, under SortKeyRole, separate sort keys; the proxy filters
 * on the row structures themselves and sorts by those keys. Rows change only as a whole through
 * set_rows, so row numbers and indexes obtained earlier must not be used after it.
 */
#include "ide/elements_table_model.h"

namespace ide {

int ElementsTableModel::rowCount(const QModelIndex& parent) const {
  // A table's rows have no children, so a valid parent gets 0, as Qt requires of flat models.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ElementsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : model::kElementColumnCount;
}

QString ElementsTableModel::column_title(int column) {
  static const char* const titles[] = {"Traced", "Name", "Kind", "Lecture", "Source"};
  return column >= 0 && column < model::kElementColumnCount ? titles[column] : QString();
}

QVariant ElementsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= model::kElementColumnCount) return {};
  const model::ElementRow& r = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(r.texts[index.column()]);
  if (role == SortKeyRole) {
    // Passed on without conversion to text: lessThan picks the numeric comparison from the type of
    // this value.
    if (index.column() == static_cast<int>(model::ElementColumn::Traced)) return r.traced_sort_key;
    return QString::fromStdString(r.sort_keys[index.column()]);
  }
  if (role == Qt::TextAlignmentRole && index.column() == static_cast<int>(model::ElementColumn::Traced))
    return int(Qt::AlignCenter);
  return {};
}

QVariant ElementsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return column_title(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void ElementsTableModel::set_rows(std::vector<model::ElementRow> rows) {
  // The rows must change between these two calls, or the proxy and the view would go on using
  // mappings to rows that are gone.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int ElementsTableModel::row_of_key(const std::string& key) const {
  // A linear search, so looking up a whole selection costs its size times the number of rows.
  // Should a key occur twice, the first row is found.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key == key) return static_cast<int>(i);
  return -1;
}

ElementsFilterProxy::ElementsFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(ElementsTableModel::SortKeyRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void ElementsFilterProxy::set_filter(bool lisp_files, bool lecture_files, const QString& text) {
  const QString trimmed = text.trimmed();
  // The text is compared after trimming, so typing a blank after "car" does not filter again.
  if (lisp_files == lisp_ && lecture_files == lecture_ && trimmed == text_) return;
  lisp_ = lisp_files;
  lecture_ = lecture_files;
  text_ = trimmed;
  invalidateFilter();
}

bool ElementsFilterProxy::passes(const model::ElementRow& row) const {
  // The two boxes combine: with both checked, a row needs a Lisp source and a lecture number; with
  // both unchecked, the text alone decides.
  if (lisp_ && !row.lisp_source) return false;
  if (lecture_ && !row.lecture_number) return false;
  if (text_.isEmpty()) return true;
  // Name, kind, lecture, traced and source texts, in this order.
  for (model::ElementColumn c : {model::ElementColumn::Name, model::ElementColumn::Kind, model::ElementColumn::Lecture,
                                 model::ElementColumn::Traced, model::ElementColumn::Source})
    if (QString::fromStdString(row.texts[static_cast<int>(c)]).contains(text_, Qt::CaseInsensitive)) return true;
  return false;
}

bool ElementsFilterProxy::filterAcceptsRow(int source_row, const QModelIndex&) const {
  // The cast is unchecked, so the source model has to be an ElementsTableModel.
  auto* m = static_cast<const ElementsTableModel*>(sourceModel());
  return passes(m->row(source_row));
}

bool ElementsFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(ElementsTableModel::SortKeyRole);
  const QVariant b = right.data(ElementsTableModel::SortKeyRole);
  // Integer keys compare as numbers: 9 comes before 10, whereas as text "10" would come before
  // "9".
  if (a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Int) return a.toLongLong() < b.toLongLong();
  return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

}  // namespace ide
