#pragma once
// The progress runner's dialog: a window titled "VX Varnix", the message above a row with the
// "Abort" button on the right. Abort, the close button and Escape all abort the run, once.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace progress {

// PROGRESS-DIALOG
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

}  // namespace progress

namespace ide {
// Gives the progress runner this dialog as its view (programs with windows, once at start-up).
void install_progress_dialog();
}  // namespace ide
