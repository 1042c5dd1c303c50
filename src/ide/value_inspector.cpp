/*
 * Shows one object as a table of rows and lets the user step into a row's value and back again.
 * Changes of object, view or selection by name all pass through show_state(), which asks the model
 * for views and rows, fills the widgets and refreshes the toolbar. row_list_ runs parallel to the
 * table, so a table row number indexes it directly. past_ and future_ hold whole states, and the
 * methods that move between them update both before showing the new state, because the toolbar
 * reads them at the end.
 */
#include "ide/value_inspector.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "ide/toolbar_icons.h"
#include "ide/row_table.h"

namespace ide {

ValueInspector::ValueInspector(QWidget* parent) : QWidget(parent) {
  setObjectName("value-inspector");
  setAccessibleName("Value inspector");
  toolbar_ = new QToolBar;
  toolbar_->setAccessibleName("Value toolbar");
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back_ = toolbar_->addAction(toolbar_image("LEI-HISTORY-BACK-SMALL"), "Previous", this,
                              &ValueInspector::history_back);
  back_->setToolTip("Previous value");
  forth_ = toolbar_->addAction(toolbar_image("LEI-HISTORY-FORTH-SMALL"), "Next", this,
                               &ValueInspector::history_forth);
  forth_->setToolTip("Next value");
  to_listener_action_ = toolbar_->addAction(toolbar_image("TO-LISTENER-SMALL"), "To Listener", this,
                                            &ValueInspector::to_listener_click);
  to_listener_action_->setToolTip("Send value to Listener");

  view_title_ = new QLabel("View:");
  views_ = new QComboBox;
  views_->setAccessibleName("View");
  view_title_->setBuddy(views_);
  table_ = make_row_table("value-inspector-table", "Inspected value", &rows_, QAbstractItemView::SingleSelection);

  auto* option_row = new QHBoxLayout;
  option_row->addWidget(view_title_);
  option_row->addWidget(views_, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(toolbar_);
  column->addLayout(option_row);
  column->addWidget(table_, 1);

  // activated is emitted for a user's choice and not by setCurrentIndex(), so show_state() can set
  // the box without coming back here. The selection is dropped because another view may have other
  // rows.
  connect(views_, &QComboBox::activated, this, [this](int view) {
    show_state(State{object_, view, std::nullopt});
    changed();
  });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // show_state() itself clears and selects rows; its signals are ignored so that the owner is
    // not told about half-built tables.
    if (showing_) return;
    update_toolbar();
    changed();
  });
  connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) { inspect_row(index.row()); });

  // Comes last, since show_state() needs the widgets and the model to exist.
  set_inspected_object(model::inspector_top_level());
}

QAction* ValueInspector::action(const QString& name) const {
  if (name == "HISTORY-BACK") return back_;
  if (name == "HISTORY-FORTH") return forth_;
  if (name == "TO-LISTENER") return to_listener_action_;
  return nullptr;
}

void ValueInspector::changed() {
  if (value_change_) value_change_();
}

void ValueInspector::set_inspected_object(const model::Handle& object) { show_state(State{object, 0, std::nullopt}); }

ValueInspector::State ValueInspector::state() const {
  // An empty view list leaves the box at index -1, which is recorded as view 0.
  State s{object_, views_->currentIndex() < 0 ? 0 : views_->currentIndex(), std::nullopt};
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  // The row is remembered by name, not by number, so it can be found again if the rows have moved.
  if (!selected.isEmpty()) s.selected = row_list_[static_cast<size_t>(selected.first().row())].name;
  return s;
}

void ValueInspector::set_state(const State& state) { show_state(state); }

// Takes the current state and shows it again, which fetches fresh rows while keeping view and
// selection. History is untouched and the change callback is not called.
void ValueInspector::update_state() { show_state(state()); }

void ValueInspector::show_state(const State& state) {
  showing_ = true;
  object_ = state.object;
  const model::InspectorViews views = model::inspector_views(object_);
  view_list_ = views.views;
  // A view number that the object does not have falls back to the first: 3 with two views becomes
  // 0.
  const int view = state.view >= 0 && state.view < static_cast<int>(view_list_.size()) ? state.view : 0;
  QStringList texts;
  for (const model::InspectorView& v : view_list_) texts << QString::fromStdString(v.text);
  QStringList present;
  for (int i = 0; i < views_->count(); ++i) present << views_->itemText(i);
  // The box is refilled only when the texts differ, so a plain refresh does not rebuild it.
  if (present != texts) {
    views_->clear();
    views_->addItems(texts);
  }
  views_->setCurrentIndex(view_list_.empty() ? -1 : view);
  const QString title = views.top_level ? "View:" : "View As:";
  if (view_title_->text() != title) view_title_->setText(title);

  std::vector<model::InspectorRow> rows = view_list_.empty()
                                             ? std::vector<model::InspectorRow>{}
                                             : model::inspector_rows(object_, view_list_[static_cast<size_t>(view)].view);
  // The same rows again (a redisplay after a selection) leave the table as it is.
  bool same = rows.size() == row_list_.size() && rows_.rowCount() == static_cast<int>(rows.size()) &&
              rows_.horizontalHeaderItem(0) &&
              rows_.horizontalHeaderItem(0)->text() == (views.top_level ? "Variable" : "Slot");
  for (size_t i = 0; same && i < rows.size(); ++i)
    same = rows[i].name == row_list_[i].name && rows[i].value_text == row_list_[i].value_text;
  // Replaced even when the texts are equal, because the new rows may carry different value
  // handles.
  row_list_ = std::move(rows);
  if (same) {
    for (size_t i = 0; i < row_list_.size(); ++i)
      if (state.selected && row_list_[i].name == *state.selected) {
        // With nothing selected, value(0) gives an invalid index whose row is -1, so the
        // comparison fails and the row gets selected.
        if (table_->selectionModel()->selectedRows().value(0).row() != static_cast<int>(i)) table_->selectRow(static_cast<int>(i));
        showing_ = false;
        // Needed although the table is unchanged: the history may have grown or shrunk.
        update_toolbar();
        return;
      }
    if (!state.selected) table_->clearSelection();
    showing_ = false;
    update_toolbar();
    return;
  }
  // clear() removes the header items as well, so labels and alignments are set anew each time.
  rows_.clear();
  rows_.setHorizontalHeaderLabels({views.top_level ? "Variable" : "Slot", "Value"});
  rows_.horizontalHeaderItem(0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rows_.horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  int selected = -1;
  for (size_t i = 0; i < row_list_.size(); ++i) {
    auto* name = new QStandardItem(QString::fromStdString(row_list_[i].name));
    name->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new QStandardItem(QString::fromStdString(row_list_[i].value_text));
    value->setToolTip(value->text());
    rows_.appendRow({name, value});
    // If several rows share the name, the first one is selected.
    if (selected < 0 && state.selected && row_list_[i].name == *state.selected) selected = static_cast<int>(i);
  }
  if (selected >= 0) table_->selectRow(selected);
  showing_ = false;
  update_column_widths();
  update_toolbar();
}

void ValueInspector::select_view(int view) {
  views_->setCurrentIndex(view);
  // setCurrentIndex() does not emit activated, so it is emitted by hand to take the same path as a
  // user's choice.
  Q_EMIT views_->activated(view);
}

void ValueInspector::inspect_row(int row) {
  if (row < 0 || row >= static_cast<int>(row_list_.size())) return;
  // The state is saved before the object changes, and stepping into a value drops the forward
  // history: after A, B, back to A, then C, there is no way forward to B.
  past_.push_front(state());
  future_.clear();
  // The argument refers into row_list_, which show_state() replaces; set_inspected_object() copies
  // the handle into a State first, so it survives.
  set_inspected_object(row_list_[static_cast<size_t>(row)].value);
  changed();
}

void ValueInspector::history_back() {
  // The button is disabled when there is no past, so this is reached by direct calls.
  if (past_.empty()) throw std::logic_error("No past in value-inspector. ");
  future_.push_front(state());
  // Copied before pop_front() destroys the element. Showing C with past B, A, one step back shows
  // B and leaves past A and future C.
  const State s = past_.front();
  past_.pop_front();
  set_state(s);
  changed();
}

void ValueInspector::history_forth() {
  if (future_.empty()) throw std::logic_error("No future in value-inspector. ");
  // The mirror of history_back(): the present state becomes the newest past one, so Previous
  // returns to it.
  past_.push_front(state());
  const State s = future_.front();
  future_.pop_front();
  set_state(s);
  changed();
}

bool ValueInspector::has_selection_p() const { return !table_->selectionModel()->selectedRows().isEmpty(); }

std::optional<model::Handle> ValueInspector::selected_object() const {
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return std::nullopt;
  return row_list_[static_cast<size_t>(selected.first().row())].value;
}

void ValueInspector::to_listener_click() {
  // The callback is optional; with none set, or with no row selected, the click does nothing.
  if (!to_listener_) return;
  if (std::optional<model::Handle> value = selected_object()) to_listener_(*value);
}

void ValueInspector::update_toolbar() {
  back_->setEnabled(has_past_p());
  forth_->setEnabled(has_future_p());
  to_listener_action_->setEnabled(to_listener_enabled_p());
}

// The name column as wide as its widest text; the value column the rest, at least its widest text.
void ValueInspector::update_column_widths() {
  const QFontMetrics fm = table_->fontMetrics();
  int hints[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    const QStandardItem* header = rows_.horizontalHeaderItem(c);
    int widest = header ? fm.horizontalAdvance(header->text()) : 0;
    // Measures the plain text of every row, so the cost grows with the table. show_state() puts an
    // item in both columns, so item() is not null here.
    for (int r = 0; r < rows_.rowCount(); ++r) widest = std::max(widest, fm.horizontalAdvance(rows_.item(r, c)->text()));
    hints[c] = widest + 8 + 8;  // the cell's own margins beside the hint's 8 pixels
  }
  const int visible = table_->viewport()->width();
  table_->setColumnWidth(0, hints[0]);
  // With hints of 100 and 150, a viewport of 400 gives the value column 300; one of 200 gives it
  // 150, and the columns are then wider than the view.
  table_->setColumnWidth(1, std::max(hints[1], visible - hints[0]));
}

void ValueInspector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Queued: the viewport has its new width once the layout pass is over.
  QTimer::singleShot(0, this, &ValueInspector::update_column_widths);
}

}  // namespace ide
