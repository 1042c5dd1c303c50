/*
 * Lets the user arrange the toolbar by moving items between a list of available buttons and a list
 * of shown ones. Every item carries its command name under kNameRole, and items() reads the result
 * back from those names, so the lists themselves are the dialog's only state. set_items() fills
 * both lists at the start and on Defaults; the other actions move, add or delete single items and
 * then refresh the buttons' enabled state.
 */
#include "ide/toolbar_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ide/toolbar_icons.h"
#include "ide/toolbar_states.h"
#include "ide/window_commands.h"
#include "shell/preferences_accessors.h"

namespace ide {
namespace {

constexpr int kNameRole = Qt::UserRole + 1;
// The name that stands for a gap. It may occur many times among the shown items and is not offered
// in the available list.
const char* const kSpace = ":SPACE";

// A name that no command answers to keeps the name itself as its text and has no tooltip, so it
// stays in the list and items() still returns it.
QListWidgetItem* make_item(const QString& name) {
  QString text = QString::fromUtf8("\u2014 gap \u2014");
  QString tooltip;
  if (name != kSpace) {
    text = name;
    if (const WindowCommand* command = toolbar_command(name)) {
      text = QString::fromLatin1(command->toolbar->text);
      tooltip = QString::fromLatin1(command->toolbar->tooltip);
    }
  }
  auto* it = name == kSpace ? new QListWidgetItem(text) : new QListWidgetItem(toolbar_image(name + "-SMALL"), text);
  it->setData(kNameRole, name);
  it->setToolTip(tooltip);
  return it;
}

// Reads the stored names, since the visible text is a label that may differ from the name.
QStringList names_of(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(kNameRole).toString();
  return out;
}

}  // namespace

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const QStringList& items, QWidget* parent) : QDialog(parent) {
  setObjectName("toolbar-customize-dialog");
  setWindowTitle("Customize Toolbar");
  available_ = new QListWidget;
  shown_ = new QListWidget;
  for (QListWidget* list : {available_, shown_}) list->setIconSize(QSize(16, 16));
  add_ = new QPushButton(QString::fromUtf8("Add \u2192"));
  remove_ = new QPushButton(QString::fromUtf8("\u2190 Remove"));
  up_ = new QPushButton("Move Up");
  down_ = new QPushButton("Move Down");
  auto* space = new QPushButton("Add Gap");
  auto* reset = new QPushButton("Defaults");

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  for (QPushButton* b : {add_, remove_, space}) middle->addWidget(b);
  middle->addSpacing(12);
  for (QPushButton* b : {up_, down_}) middle->addWidget(b);
  middle->addStretch(1);
  middle->addWidget(reset);

  auto* left = new QVBoxLayout;
  auto* available_label = new QLabel("Available buttons:");
  available_label->setBuddy(available_);
  available_->setAccessibleName("Available buttons");
  left->addWidget(available_label);
  left->addWidget(available_);
  auto* right = new QVBoxLayout;
  auto* shown_label = new QLabel("Toolbar:");
  shown_label->setBuddy(shown_);
  shown_->setAccessibleName("Toolbar buttons");
  right->addWidget(shown_label);
  right->addWidget(shown_);

  auto* row = new QHBoxLayout;
  row->addLayout(left, 1);
  row->addLayout(middle);
  row->addLayout(right, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row, 1);
  column->addWidget(buttons);

  connect(add_, &QPushButton::clicked, this, &ToolbarCustomizeDialog::add_selected);
  connect(remove_, &QPushButton::clicked, this, &ToolbarCustomizeDialog::remove_selected);
  connect(up_, &QPushButton::clicked, this, [this] { move_selected(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { move_selected(1); });
  connect(space, &QPushButton::clicked, this, &ToolbarCustomizeDialog::add_space);
  connect(reset, &QPushButton::clicked, this, &ToolbarCustomizeDialog::reset_to_defaults);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(available_, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::update_buttons);
  connect(shown_, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::update_buttons);
  connect(available_, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizeDialog::add_selected);
  connect(shown_, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizeDialog::remove_selected);
  set_items(items);
  resize(520, 360);
}

// The available list gets the window's commands that items does not name, in the window's order,
// which remove_selected() keeps up.
void ToolbarCustomizeDialog::set_items(const QStringList& items) {
  shown_->clear();
  available_->clear();
  for (const QString& name : items) shown_->addItem(make_item(name));
  for (const WindowCommand* command : ide_interface_toolbar_items())
    if (!items.contains(QString::fromLatin1(command->toolbar->name))) available_->addItem(make_item(command->toolbar->name));
  // Called directly because the signals fire only when a current row changes, while Move Down also
  // depends on the number of rows.
  update_buttons();
}

QStringList ToolbarCustomizeDialog::items() const { return names_of(shown_); }
QStringList ToolbarCustomizeDialog::available() const { return names_of(available_); }

// Moves the item itself, with its name and icon. takeItem() releases it from one list and
// insertItem() gives it to the other.
void ToolbarCustomizeDialog::add_selected() {
  const int row = available_->currentRow();
  if (row < 0) return;
  QListWidgetItem* it = available_->takeItem(row);
  // Goes in just after the current row, or at the end when there is none: with row 1 current, the
  // new item becomes row 2.
  const int at = shown_->currentRow() < 0 ? shown_->count() : shown_->currentRow() + 1;
  shown_->insertItem(at, it);
  shown_->setCurrentRow(at);
  update_buttons();
}

void ToolbarCustomizeDialog::remove_selected() {
  const int row = shown_->currentRow();
  if (row < 0) return;
  QListWidgetItem* it = shown_->takeItem(row);
  if (it->data(kNameRole).toString() == kSpace) {
    // takeItem() leaves the item to its caller. A gap has no place among the available buttons and
    // add_space() makes new ones, so it is deleted here.
    delete it;
  } else {
    // Back among the available ones, in the window's order.
    const QString name = it->data(kNameRole).toString();
    // Counts the available commands that come before this one in the window's order. With the
    // order A B C D and A and D available, removing C counts A, skips B and stops at C, so C goes
    // in at 1, between A and D. A name that matches no command passes the whole loop and lands
    // after all of them.
    int at = 0;
    for (const WindowCommand* command : ide_interface_toolbar_items()) {
      if (name == QLatin1String(command->toolbar->name)) break;
      if (available().contains(QString::fromLatin1(command->toolbar->name))) ++at;
    }
    available_->insertItem(at, it);
  }
  update_buttons();
}

void ToolbarCustomizeDialog::move_selected(int delta) {
  const int row = shown_->currentRow();
  const int to = row + delta;
  // row needs its own test: with no selection it is -1, and moving down would give 0, which looks
  // like a valid target. In a list of three, row 2 cannot move down because 3 is past the end.
  if (row < 0 || to < 0 || to >= shown_->count()) return;
  QListWidgetItem* it = shown_->takeItem(row);
  shown_->insertItem(to, it);
  shown_->setCurrentRow(to);
  update_buttons();
}

// Places the gap by the same rule as add_selected() and makes it current, so the next addition
// follows it.
void ToolbarCustomizeDialog::add_space() {
  const int at = shown_->currentRow() < 0 ? shown_->count() : shown_->currentRow() + 1;
  shown_->insertItem(at, make_item(kSpace));
  shown_->setCurrentRow(at);
  update_buttons();
}

// Only refills the two lists; the dialog can still be cancelled afterwards.
void ToolbarCustomizeDialog::reset_to_defaults() {
  set_items(toolbar_state_items(shell::read_lisp_data(prefs::ide_interface_default_toolbar_states)));
}

void ToolbarCustomizeDialog::update_buttons() {
  add_->setEnabled(available_->currentRow() >= 0);
  remove_->setEnabled(shown_->currentRow() >= 0);
  up_->setEnabled(shown_->currentRow() > 0);
  // Needs a row below the current one: with three rows, only rows 0 and 1 can move down.
  down_->setEnabled(shown_->currentRow() >= 0 && shown_->currentRow() + 1 < shown_->count());
}

}  // namespace ide
