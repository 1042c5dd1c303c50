#pragma once
// PREFERENCES-INTERFACE: the modal "VX Varnix Preferences" dialog. Its tabs are preferences sets;
// "Save" is enabled exactly while some set has unsaved changes, and saving writes the changed sets
// (newest change first) and closes the dialog with their types and whether the main window must
// be rebuilt. Nothing is written before Save.
#include <QDialog>
#include <QList>
#include <optional>
#include <vector>

#include "model/listener_backend.h"
#include "ide/preferences_set.h"
#include "ide/varnix_interface.h"

class QPushButton;
class QTabWidget;

namespace ide {


class StylePreferencesSet;
class TimeTravelPreferencesSet;
class UserDirectoryPreferencesSet;

struct PreferencesResult {
  std::vector<PreferencesType> types;  // of the changed sets, in saving order
  bool rebuild = false;
};

class PreferencesInterface : public QDialog, public VarnixInterface {
  Q_OBJECT

 public:
  PreferencesInterface(model::ListenerBackend& backend, QWidget* parent = nullptr);

  StylePreferencesSet* style_preferences_pane() const { return style_; }
  TimeTravelPreferencesSet* time_travel_preferences_pane() const { return time_; }
  UserDirectoryPreferencesSet* user_directory_preferences_pane() const { return user_dir_; }
  QPushButton* save_button() const { return save_button_; }
  QPushButton* cancel_button() const { return cancel_button_; }
  QTabWidget* tabs() const { return tabs_; }
  const QList<PreferencesSet*>& changed_prefs() const { return changed_; }  // PI-CHANGED-PREFS

  // The create callback: PREF-GROUP-INIT of each set in tab order. Runs when the dialog is first
  // shown (the Time Machine tab downloads behind the progress dialog then).
  void init_sets();
  // True once every set has been filled.
  bool sets_initialised_p() const { return sets_initialised_; }
  // The result once the dialog ended with Save.
  const std::optional<PreferencesResult>& result() const { return result_; }

  // SAVE-PREFERENCES-AND-EXIT.
  void save_preferences_and_exit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void pane_pref_change(PreferencesSet* set);
  void pane_pref_cancel_change(PreferencesSet* set);
  void add_set(PreferencesSet* set, const QString& label);

  StylePreferencesSet* style_ = nullptr;
  TimeTravelPreferencesSet* time_ = nullptr;
  UserDirectoryPreferencesSet* user_dir_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QList<PreferencesSet*> changed_;  // newest first
  std::optional<PreferencesResult> result_;
  bool initialised_ = false;
  bool sets_initialised_ = false;
};

}  // namespace ide
