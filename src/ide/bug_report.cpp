/*
 * Shows the error log in an editable window and helps the student mail it. One button copies the
 * pane's text, edits included, to the clipboard; the other opens a new mail with address and
 * subject filled in but without the report, which the student pastes. The address is shared at
 * file scope: a window reads it for its heading when built, and the mail button reads it again at
 * each click.
 */
#include "ide/bug_report.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrlQuery>
#include <algorithm>
#include <QVBoxLayout>

#include "ide/window_placement.h"
#include "shell/error_log.h"

namespace ide {
namespace {

QString support_address = "vx-varnix-support@example.org";
// The number goes up with each window and is not reused after one closes, so titles stay distinct
// within a run.
int window_counter = 0;  // shared by all bug report windows

}  // namespace

QString report_email_address() { return support_address; }
void set_report_email_address(const QString& address) { support_address = address; }

// The subject "Bug Report" ends the URL with "?subject=Bug%20Report".
QUrl bug_report_mailto_url(const QString& address, const QString& subject) {
  QUrl url;
  url.setScheme("mailto");
  url.setPath(address, QUrl::DecodedMode);
  QUrlQuery query;
  // Fully encoded, so "&", "=", "?" and "#" in the subject cannot start further fields.
  query.addQueryItem("subject", QString::fromLatin1(QUrl::toPercentEncoding(subject)));
  // The query is already encoded, and StrictMode takes it as it is, so "%20" does not become
  // "%2520".
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

BugReportInterface::BugReportInterface(const QString& report_text, QWidget* parent)
    : QWidget(parent), VarnixInterface(this) {
  ++window_counter;
  setWindowTitle(QString("Bug Report %1").arg(window_counter));
  bug_pane_ = new QPlainTextEdit;  // plain text: log contents are never read as markup
  bug_pane_->setAccessibleName("Bug report");
  bug_pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // 500 x 550 at the least, unless the screen leaves no room for that beside the buttons and frame.
  const QSize room = screen()->availableGeometry().size() - QSize(60, 140);
  // An available area of 1024 x 600 leaves room for 964 x 460, so the minimum is 500 x 460.
  bug_pane_->setMinimumSize(std::min(500, room.width()), std::min(550, room.height()));
  bug_pane_->setPlainText(QString("Please send this bug report to %1\n%2").arg(report_email_address(), report_text));
  copy_button_ = new QPushButton("Copy Report…");
  open_client_button_ = new QPushButton("Open Mail Client…");
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(copy_button_);
  row->addWidget(open_client_button_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(bug_pane_);
  column->addLayout(row);
  connect(copy_button_, &QPushButton::clicked, this, [this] { bri_copy_button_callback(); });
  update_element_theme_colors();
  connect(open_client_button_, &QPushButton::clicked, this, [] { bri_open_client_button_callback(); });
}

void BugReportInterface::bri_copy_button_callback() {
  QApplication::clipboard()->setText(bug_pane_->toPlainText());
  auto* box = new QMessageBox(QMessageBox::Information, "VX Varnix", "Bug Report has been copied to Clipboard.",
                              QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the box must live on the heap and delete itself when closed.
  box->open();
}

void BugReportInterface::bri_open_client_button_callback() {
  // The system's mail client through the desktop services, never a command line.
  QDesktopServices::openUrl(bug_report_mailto_url(report_email_address(), report_subject));
}

// Each call makes a further window and reads the logs at that moment; errors logged later do not
// appear in it. The returned pointer is valid until the window closes.
BugReportInterface* report_bug_callback() {
  auto* window = new BugReportInterface(QString::fromStdString(utils::all_log_files_text()));
  window->setAttribute(Qt::WA_DeleteOnClose);
  show_on_screen(window);
  return window;
}

}  // namespace ide
