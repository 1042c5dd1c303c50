#pragma once
// The bug report window: the newest error-log files in an editable text, with buttons to copy the
// report to the clipboard and to open a new mail to the support address.
#include <QString>
#include <QUrl>
#include <QWidget>

#include "ide/varnix_interface.h"

class QPlainTextEdit;
class QPushButton;

namespace ide {

// *REPORT-EMAIL-ADDRESS* and *REPORT-SUBJECT*.
QString report_email_address();
void set_report_email_address(const QString& address);
inline const char* const report_subject = "Bug Report";

// "mailto:" the address with the subject, every part percent-encoded by QUrl.
QUrl bug_report_mailto_url(const QString& address, const QString& subject);

// BUG-REPORT-INTERFACE, one of the program's windows (its colours follow the "Theme" preference).
class BugReportInterface : public QWidget, public VarnixInterface {
  Q_OBJECT
 public:
  explicit BugReportInterface(const QString& report_text, QWidget* parent = nullptr);

  QPlainTextEdit* bug_pane() const { return bug_pane_; }
  QPushButton* copy_button() const { return copy_button_; }
  QPushButton* open_client_button() const { return open_client_button_; }

  // BRI-COPY-BUTTON-CALLBACK: the pane's current text to the clipboard, and a message saying so.
  void bri_copy_button_callback();
  // BRI-OPEN-CLIENT-BUTTON-CALLBACK: a new mail to the support address with the subject.
  static void bri_open_client_button_callback();

 private:
  QPlainTextEdit* bug_pane_;
  QPushButton* copy_button_;
  QPushButton* open_client_button_;
};

// REPORT-BUG-CALLBACK: opens a bug report window (not modal) with ALL-LOG-FILES-TEXT.
BugReportInterface* report_bug_callback();

}  // namespace ide
