#pragma once
// VALUE-INSPECTOR: the "Value" tab. One inspected object as a table of named parts and their
// printed values under a chosen view; the top level lists the course's listener, global and
// constant variables. Double click (or Return) inspects a row's value; "Previous"/"Next" walk the
// objects inspected before; "To Listener" hands the selected row's value to the listener.
#include <QStandardItemModel>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/value_inspection.h"

class QAction;
class QComboBox;
class QLabel;
class QTableView;
class QToolBar;

namespace ide {

class ValueInspector : public QWidget {
  Q_OBJECT
 public:
  // A state: the object, its view, and the name of the selected row (none: no selection).
  struct State {
    model::Handle object;
    int view = 0;
    std::optional<std::string> selected;
  };

  explicit ValueInspector(QWidget* parent = nullptr);

  void set_to_listener_callback(std::function<void(const model::Handle&)> callback) {
    to_listener_ = std::move(callback);
  }
  void set_value_change_callback(std::function<void()> callback) { value_change_ = std::move(callback); }

  // (SETF VI-INSPECTED-OBJECT): the object with its default view and no selection; no history.
  void set_inspected_object(const model::Handle& object);
  State state() const;
  void set_state(const State& state);
  // VI-UPDATE-STATE: the rows again (values changed by an evaluation appear).
  void update_state();
  // VI-ACTION-CALLBACK on a row: inspect its value, recording history.
  void inspect_row(int row);

  void history_back();   // throws std::logic_error "No past in value-inspector. " with no past
  void history_forth();  // "No future in value-inspector. "
  bool has_past_p() const { return !past_.empty(); }
  bool has_future_p() const { return !future_.empty(); }
  bool has_selection_p() const;
  std::optional<model::Handle> selected_object() const;
  bool to_listener_enabled_p() const { return to_listener_ && has_selection_p(); }
  void to_listener_click();

  QComboBox* view_choice() const { return views_; }
  QLabel* view_title() const { return view_title_; }
  QTableView* table() const { return table_; }
  const QStandardItemModel& rows_model() const { return rows_; }
  QAction* action(const QString& name) const;
  void select_view(int view);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_state(const State& state);
  void update_toolbar();
  void update_column_widths();
  void changed();

  QToolBar* toolbar_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forth_ = nullptr;
  QAction* to_listener_action_ = nullptr;
  QLabel* view_title_ = nullptr;
  QComboBox* views_ = nullptr;
  QTableView* table_ = nullptr;
  QStandardItemModel rows_;
  model::Handle object_;
  std::vector<model::InspectorView> view_list_;
  std::vector<model::InspectorRow> row_list_;
  std::deque<State> past_;    // newest first
  std::deque<State> future_;  // nearest first
  std::function<void(const model::Handle&)> to_listener_;
  std::function<void()> value_change_;
  bool showing_ = false;
};

}  // namespace ide
