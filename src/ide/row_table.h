#pragma once
// A read-only table of whole rows, one text line each, as the browser and the value inspector use.
#include <QHeaderView>
#include <QTableView>

namespace ide {

inline QTableView* make_row_table(const QString& object_name, const QString& accessible_name,
                                  QAbstractItemModel* model, QAbstractItemView::SelectionMode mode) {
  auto* table = new QTableView;
  table->setObjectName(object_name);
  table->setAccessibleName(accessible_name);
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(mode);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setWordWrap(false);
  table->setTabKeyNavigation(false);  // Tab goes on to the next pane; the arrows walk the rows
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  return table;
}

}  // namespace ide
