#pragma once
// The toolbar customisation dialog: the buttons shown, in order, with gaps, on the right; the
// buttons not shown on the left. Add, Remove, Up, Down, a gap, and the default arrangement.
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace ide {

class ToolbarCustomizeDialog : public QDialog {
  Q_OBJECT

 public:
  // `items`: the item names shown now, ":SPACE" for a gap.
  explicit ToolbarCustomizeDialog(const QStringList& items, QWidget* parent = nullptr);

  QStringList items() const;
  QStringList available() const;

  // What the buttons do, for the buttons and for tests.
  void add_selected();     // the selected available button goes after the selected shown item
  void remove_selected();  // the selected shown item goes back to the available ones
  void move_selected(int delta);
  void add_space();
  void reset_to_defaults();
  QListWidget* shown_list() const { return shown_; }
  QListWidget* available_list() const { return available_; }

 private:
  void set_items(const QStringList& items);
  void update_buttons();

  QListWidget* available_ = nullptr;
  QListWidget* shown_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
};

}  // namespace ide
