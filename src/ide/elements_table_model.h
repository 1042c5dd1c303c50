#pragma once
// The browser's element list as a Qt item model: one row per language element, the five columns
// "Traced", "Name", "Kind", "Lecture", "Source". The filter proxy keeps the rows that pass the
// "Lisp files", "Lecture files" and text filters, and sorts by each column's sort key.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <vector>

#include "model/language_elements.h"

namespace ide {

class ElementsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int SortKeyRole = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<model::ElementRow>& rows() const { return rows_; }
  const model::ElementRow& row(int r) const { return rows_[static_cast<size_t>(r)]; }
  // Replaces every row (a reset: views drop their selection, which the browser then sets again).
  void set_rows(std::vector<model::ElementRow> rows);
  // The row of an element by its key, or -1.
  int row_of_key(const std::string& key) const;

  static QString column_title(int column);

 private:
  std::vector<model::ElementRow> rows_;
};

class ElementsFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit ElementsFilterProxy(QObject* parent = nullptr);
  void set_filter(bool lisp_files, bool lecture_files, const QString& text);
  bool lisp_files() const { return lisp_; }
  bool lecture_files() const { return lecture_; }
  // Whether a row of the source model passes the present filter.
  bool passes(const model::ElementRow& row) const;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  bool lisp_ = true;
  bool lecture_ = true;
  QString text_;
};

}  // namespace ide
