/*
 * Lets the user pick a new place for the user directory and choose whether the files are copied
 * there; the change itself happens in save(). The location field and the copy box hold the pending
 * choice, and the other methods read it back from them. A directory picked in browse() is written
 * to the field first and then checked by location_change(), which either reports a pending change
 * or goes back through location_cancel_change().
 */
#include "ide/user_directory_preferences_set.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/user_directory.h"

namespace ide {

UserDirectoryPreferencesSet::UserDirectoryPreferencesSet(QWidget* parent)
    : PreferencesSet(PreferencesType::UserDirectory, parent) {
  setObjectName("user-directory-preferences-set");
  setAccessibleName("User Directory");
  location_ = new QLineEdit(QString::fromStdString(model::user_directory_location()));
  location_->setObjectName("location");
  location_->setAccessibleName("Location:");
  location_->setReadOnly(true);
  browse_ = new QToolButton;
  browse_->setObjectName("browse");
  browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  browse_->setToolTip(QString::fromUtf8("Choose a directory\u2026"));
  browse_->setAccessibleName("Choose a directory");
  cancel_ = new QToolButton;
  cancel_->setObjectName("location-cancel");
  cancel_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancel_->setToolTip("Back to the present location");
  cancel_->setAccessibleName("Back to the present location");
  copy_ = new QCheckBox("Copy your files to the new location");
  copy_->setObjectName("copy-files");
  copy_->setAccessibleName("Copy your files to the new location");
  // Copying makes sense only for a new place, so the box stays disabled until location_change()
  // accepts one.
  copy_->setEnabled(false);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Location:"));
  row->addWidget(location_, 1);
  row->addWidget(browse_);
  row->addWidget(cancel_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row);
  column->addWidget(copy_);
  column->addStretch(1);

  connect(browse_, &QToolButton::clicked, this, &UserDirectoryPreferencesSet::browse);
  connect(cancel_, &QToolButton::clicked, this, &UserDirectoryPreferencesSet::location_cancel_change);
  // clicked, unlike toggled, is not emitted by setChecked(), so unticking the box from code does
  // not run the check again.
  connect(copy_, &QCheckBox::clicked, this, &UserDirectoryPreferencesSet::copy_files_checkbox_check);
}

void UserDirectoryPreferencesSet::browse() {
  QFileDialog chooser(window(), "Location", location_->text());
  chooser.setObjectName("location-chooser");
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  QString chosen = chooser.selectedFiles().first();
  // The final slash gives paths one form for the comparison below: "/home/a" becomes "/home/a/",
  // while "/" stays as it is.
  if (!chosen.endsWith('/')) chosen += '/';
  if (chosen == location_->text()) return;
  location_->setText(chosen);
  location_change();
}

std::string UserDirectoryPreferencesSet::pane_user_dir_full() const {
  return model::user_directory_for_location(location_->text().toStdString());
}

void UserDirectoryPreferencesSet::message(const QString& text) {
  QMessageBox box(QMessageBox::Warning, "VX Varnix", text, QMessageBox::Ok, window());
  box.setObjectName("user-directory-message");
  // Without this the box guesses the format, and text that looks like markup would not be shown
  // literally.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void UserDirectoryPreferencesSet::incorrect_dir() {
  message("Cannot copy the user directory inside itself.");
  // The reset comes after the modal box is closed, so the refused location stays visible while the
  // message is read.
  location_cancel_change();
}

void UserDirectoryPreferencesSet::location_change() {
  const std::string n = pane_user_dir_full();
  // The order of the tests matters. Picking the directory already in use counts as a cancel, and
  // this is settled before the location is judged as a target.
  if (model::same_directory_p(n, model::current_user_directory())) {
    location_cancel_change();
  } else if (!model::correct_user_directory_p(location_->text().toStdString(), copy_->isChecked())) {
    incorrect_dir();
  } else if (copy_->isChecked() && model::directory_exists_p(n)) {
    // The new location is kept but the copy is given up, since a directory of that name is already
    // there. The box is enabled only in the last branch, together with pref_change(), so a change
    // has been reported before.
    copy_->setChecked(false);
  } else {
    copy_->setEnabled(true);
    pref_change();
  }
}

void UserDirectoryPreferencesSet::copy_files_checkbox_check() {
  // The box has already changed when clicked arrives, so isChecked() is the new state.
  if (!model::correct_user_directory_p(location_->text().toStdString(), copy_->isChecked())) {
    incorrect_dir();
  } else if (copy_->isChecked() && model::directory_exists_p(pane_user_dir_full())) {
    message(QString("Cannot copy the user directory into this location. A directory named \"%1\" already exists.")
                .arg(model::user_directory_name));
    copy_->setChecked(false);
  }
}

// Puts back all of the pending state together: the text, the tick, the enabling of the box and the
// change reported to the base class.
void UserDirectoryPreferencesSet::location_cancel_change() {
  location_->setText(QString::fromStdString(model::user_directory_location()));
  copy_->setChecked(false);
  copy_->setEnabled(false);
  pref_cancel_change();
}

std::optional<bool> UserDirectoryPreferencesSet::save() {
  const model::UserDirectoryChange r =
      model::change_user_directory(location_->text().toStdString(), copy_->isChecked());
  // Shown before the result is looked at, so a message can accompany a successful move as well as
  // a failed one.
  if (!r.message.empty()) message(QString::fromStdString(r.message));
  // A failed move returns an empty optional, not false, and leaves the field and the box as they
  // were.
  if (!r.moved) return std::nullopt;
  return true;
}

}  // namespace ide
