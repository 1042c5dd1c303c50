/*
 * Shows a running task's message in a modal window and turns a wish to stop into one abort call.
 * The runner drives the window through a view object made by the installed factory. An abort does
 * not close the window: it disables the button and calls back, and the window stays until the
 * runner calls finish.
 */
#include "ide/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "net/progress_runner.h"

namespace progress {
namespace {

std::atomic<int> dialogs_made{0};

// The runner's view of one run: the dialog, application-modal, gone when the run ends.
class DialogView : public ProgressView {
 public:
  DialogView(const std::string& message, std::function<void()> on_abort)
      : dialog_(new ProgressDialog(QString::fromStdString(message), std::move(on_abort))) {
    // Qt applies a change of modality when a window is shown, so this comes before show.
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
  }
  ~DialogView() override {
    if (dialog_) dialog_->deleteLater();
  }
  void set_message(const std::string& text) override {
    if (dialog_) dialog_->set_pd_message(QString::fromStdString(text));
  }
  void finish() override {
    if (dialog_) dialog_->finish();
  }

 private:
  // Becomes null if the dialog is destroyed first, which is why the methods above test it.
  QPointer<ProgressDialog> dialog_;
};

}  // namespace

ProgressDialog::ProgressDialog(const QString& message, std::function<void()> on_abort, QWidget* parent)
    : QDialog(parent), on_abort_(std::move(on_abort)) {
  ++dialogs_made;
  setWindowTitle("VX Varnix");
  setAccessibleName("Progress");
  setMinimumWidth(200);
  message_ = new QLabel(message);
  // Plain text keeps a message that contains angle brackets from being shown as HTML.
  message_->setTextFormat(Qt::PlainText);
  message_->setAccessibleName("Progress message");
  abort_button_ = new QPushButton("Abort");
  abort_button_->setAutoDefault(false);
  abort_button_->setAccessibleName("Abort");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(abort_button_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(3, 3, 3, 3);
  column->addWidget(message_);
  column->addLayout(row);
  connect(abort_button_, &QPushButton::clicked, this, [this] { pd_abort(); });
}

void ProgressDialog::set_pd_message(const QString& text) {
  message_->setText(text);
  adjustSize();  // a longer message (the request the server keeps waiting) is shown whole
}

void ProgressDialog::pd_abort() {
  // The button, the close box and Escape all end here, so a second request, or one after the end,
  // does nothing.
  if (aborting_ || finished_) return;
  aborting_ = true;
  abort_button_->setEnabled(false);
  if (on_abort_) on_abort_();
}

void ProgressDialog::finish() {
  // Set before close, because closeEvent would otherwise ignore the close and start an abort.
  finished_ = true;
  close();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (finished_) {
    event->accept();
    return;
  }
  // Closing the window acts like "Abort"; the window goes when the run has ended.
  event->ignore();
  pd_abort();
}

// QDialog calls this for Escape; leaving out the base version keeps the dialog open until the run
// ends.
void ProgressDialog::reject() { pd_abort(); }

int ProgressDialog::created_count() { return dialogs_made.load(); }

}  // namespace progress

namespace ide {

void install_progress_dialog() {
  progress::set_progress_view_factory([](const std::string& message, std::function<void()> on_abort) {
    return std::unique_ptr<progress::ProgressView>(new progress::DialogView(message, std::move(on_abort)));
  });
}

}  // namespace ide
