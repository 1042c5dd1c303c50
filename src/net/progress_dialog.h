#pragma once
// The progress runner's waiting side in the GUI: the modal dialog with its message and "Abort"
// button, and the wait of the calling thread, which keeps the windows painting while it waits.
// The run itself (worker thread, mailbox, results) is Lisp: progress.lisp.
#include <QDialog>
#include <QString>

#include <functional>

#include "net/progress.h"

class QLabel;
class QPushButton;

namespace progress {

// PROGRESS-DIALOG: a window titled "VX Varnix", the message above a row with the "Abort" button
// on the right. Abort, the close button and Escape all abort the run, once.
class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  ProgressDialog(const QString& message, std::function<void()> on_abort, QWidget* parent = nullptr);

  QLabel* pd_message() const { return message_; }
  QPushButton* pd_abort_button() const { return abort_button_; }
  void set_pd_message(const QString& text);
  // Closes the dialog for good at the end of the run (no abort).
  void finish();

  // How many progress dialogs were made in this process.
  static int created_count();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void pd_abort();

  QLabel* message_;
  QPushButton* abort_button_;
  std::function<void()> on_abort_;
  bool aborting_ = false;
  bool finished_ = false;
};

// Asks every progress run in progress to abort, as its dialog's "Abort" does (for windows and
// front ends that offer their own way to stop an evaluation). False when none is running.
bool abort_all_runs();

}  // namespace progress

namespace net {
// The progress runner's host functions (package PROGRESS).
void install_lisp_bindings();
}  // namespace net
