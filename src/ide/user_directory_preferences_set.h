#pragma once
// USER-DIRECTORY-PREFERENCES-SET: the "User Directory" tab. The location (the folder that holds
// "VX Varnix/") is chosen with a directory browser, never typed; the student's files can be copied
// to the new place. Saving rebuilds the main window on the new user directory.
#include "ide/preferences_set.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QToolButton;

namespace ide {

class UserDirectoryPreferencesSet : public PreferencesSet {
  Q_OBJECT

 public:
  explicit UserDirectoryPreferencesSet(QWidget* parent = nullptr);

  std::optional<bool> save() override;

  QLineEdit* location_pane() const { return location_; }
  QCheckBox* copy_files_checkbox() const { return copy_; }
  QToolButton* browse_button() const { return browse_; }
  QToolButton* location_cancel_button() const { return cancel_; }

  // The directory browser (non-native, so it looks the same everywhere and can be driven by a
  // script); choosing a directory sets the location.
  void browse();

 private:
  void location_change();
  void location_cancel_change();
  void copy_files_checkbox_check();
  void incorrect_dir();
  void message(const QString& text);
  std::string pane_user_dir_full() const;

  QLineEdit* location_ = nullptr;
  QToolButton* browse_ = nullptr;
  QToolButton* cancel_ = nullptr;
  QCheckBox* copy_ = nullptr;
};

}  // namespace ide
