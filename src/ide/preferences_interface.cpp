/*
 * Builds the preferences dialog and tracks which of its tabs have unsaved changes. The sets are
 * filled from the event loop after the first show, not in the constructor. From then on their
 * signals add them to or take them from the list of changed sets, which drives the Save button.
 * Saving walks that list and leaves a result; Cancel closes the dialog without one.
 */
#include "ide/preferences_interface.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ide/style_preferences_set.h"
#include "ide/time_travel_preferences_set.h"
#include "ide/user_directory_preferences_set.h"

namespace ide {

PreferencesInterface::PreferencesInterface(model::ListenerBackend& backend, QWidget* parent)
    : QDialog(parent), VarnixInterface(this) {
  setObjectName("preferences-interface");
  setWindowTitle("VX Varnix Preferences");
  setAccessibleName("VX Varnix Preferences");
  setModal(true);

  tabs_ = new QTabWidget;
  tabs_->setAccessibleName("Preferences tabs");
  style_ = new StylePreferencesSet(backend);
  time_ = new TimeTravelPreferencesSet;
  user_dir_ = new UserDirectoryPreferencesSet;
  add_set(style_, "Appearance");
  add_set(time_, "Time Machine");
  add_set(user_dir_, "User Directory");

  save_button_ = new QPushButton("Save");
  save_button_->setObjectName("save");
  save_button_->setAccessibleName("Save");
  save_button_->setDefault(true);
  save_button_->setEnabled(false);
  connect(save_button_, &QPushButton::clicked, this, &PreferencesInterface::save_preferences_and_exit);
  cancel_button_ = new QPushButton("Cancel");
  cancel_button_->setObjectName("cancel");
  cancel_button_->setAccessibleName("Cancel");
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_button_);
  buttons->addWidget(cancel_button_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(tabs_, 1);
  column->addLayout(buttons);
  update_element_theme_colors();
}

void PreferencesInterface::add_set(PreferencesSet* set, const QString& label) {
  tabs_->addTab(set, label);
  connect(set, &PreferencesSet::changed, this, &PreferencesInterface::pane_pref_change);
  connect(set, &PreferencesSet::change_cancelled, this, &PreferencesInterface::pane_pref_cancel_change);
}

void PreferencesInterface::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // After the dialog is on screen, so a download of the Time Machine tab shows over it.
  if (!initialised_) QTimer::singleShot(0, this, &PreferencesInterface::init_sets);
}

void PreferencesInterface::init_sets() {
  if (initialised_) return;
  // Set before the sets are filled, so that a second queued or nested call returns at once. The
  // other flag follows after all three, so it stays false while they are still filling.
  initialised_ = true;
  style_->init();
  time_->init();
  user_dir_->init();
  sets_initialised_ = true;
}

void PreferencesInterface::pane_pref_change(PreferencesSet* set) {
  // A set already listed keeps its place: changes to Appearance, User Directory and Appearance
  // again leave User Directory first, then Appearance.
  if (!changed_.contains(set)) changed_.prepend(set);
  save_button_->setEnabled(true);
}

void PreferencesInterface::pane_pref_cancel_change(PreferencesSet* set) {
  // Undoing in one tab leaves Save enabled while another set is still listed.
  changed_.removeAll(set);
  if (changed_.isEmpty()) save_button_->setEnabled(false);
}

void PreferencesInterface::save_preferences_and_exit() {
  PreferencesResult r;
  for (PreferencesSet* set : changed_) {
    // A set that could not save (the user directory copy failed) is left out of the result.
    std::optional<bool> rebuild = set->save();
    if (!rebuild) continue;
    r.types.push_back(set->prefs_type());
    // One set that needs a rebuild is enough: answers of false, true, false give true.
    r.rebuild = r.rebuild || *rebuild;
  }
  // Stored before accept, so that whoever is told of the dialog's end finds the result there.
  result_ = r;
  accept();
}

}  // namespace ide
