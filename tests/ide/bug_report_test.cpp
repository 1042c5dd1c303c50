// The bug report window with real widgets: the newest logs in the pane, the window counter, copying,
// the mail link, and user warnings in message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ide/bug_report.h"
#include "ide/warning_display.h"
#include "shell/error_log.h"
#include "shell/user_warning.h"

namespace fs = std::filesystem;

// Checks the bug report window and the warning display against real Qt widgets. The fixture points
// the program's log at an empty folder of its own, tests write numbered logs there, and
// report_bug_callback opens the window whose pane and buttons are then checked. A mailto link ends
// up in the catcher, which Qt calls through its slot by name, so it needs Q_OBJECT and the moc
// include at the end. Message boxes are found by searching the application's widgets, since the
// tests get no pointer to them.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public Q_SLOTS:
  void handle(const QUrl& url) { urls.push_back(url); }
};

namespace {

QMessageBox* visible_message_box() {
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
  }
  return nullptr;
}

class BugReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side out of each other's
    // folders; removing it first clears what a killed run with the same id left.
    dir_ = fs::temp_directory_path() / ("vx-bug-report-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The prefix and type must agree with the names that write_log builds, or the window would not
    // find the logs.
    utils::LogSettings s;
    s.dir = dir_;
    s.name_prefix = "vx-varnix-error-log-";
    s.type = "log";
    s.program_name_and_version = "VX-VARNIX PR 206";
    utils::log_init(s);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write_log(int n, const std::string& text) {
    std::ofstream(dir_ / ("vx-varnix-error-log-" + std::to_string(n) + ".log")) << text;
  }
  fs::path dir_;
};

TEST_F(BugReport, WindowShowsTheNewestLogsAsPlainTextAndCountsItsWindows) {
  write_log(1, "[oldest]");
  write_log(2, "[two]");
  write_log(3, "[three <b>not bold</b>]");
  // Four logs exist and three are shown, newest first: 11, 3, 2. Sorting the names as strings
  // would give 3, 2, 11, so the expected text rules that out. The markup in log 3 must come
  // through literally.
  write_log(11, "[eleven]");
  ide::BugReportInterface* first = ide::report_bug_callback();
  EXPECT_EQ(first->windowTitle(), "Bug Report 1");
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->bug_pane()->toPlainText(),
            "Please send this bug report to vx-varnix-support@example.org\n[eleven][three <b>not bold</b>][two]");
  EXPECT_GE(first->bug_pane()->minimumWidth(), 500);
  EXPECT_GE(first->bug_pane()->minimumHeight(), 550);
  EXPECT_EQ(first->copy_button()->text(), "Copy Report…");
  EXPECT_EQ(first->open_client_button()->text(), "Open Mail Client…");
  ide::BugReportInterface* second = ide::report_bug_callback();
  EXPECT_EQ(second->windowTitle(), "Bug Report 2");
  // Both are windows of the program, which closing the main window closes.
  EXPECT_TRUE(ide::VarnixInterface::open_interfaces().contains(first));
  EXPECT_TRUE(ide::VarnixInterface::open_interfaces().contains(second));
  first->close();
  second->close();
}

TEST_F(BugReport, CopyPutsTheEditedTextOnTheClipboardAndSaysSo) {
  ide::BugReportInterface* window = ide::report_bug_callback();
  EXPECT_EQ(window->bug_pane()->toPlainText(), "Please send this bug report to vx-varnix-support@example.org\n");
  // Replaces the generated text, so the clipboard check proves that the button copies what the
  // pane holds at the click.
  window->bug_pane()->setPlainText("What I did: pressed Return.");
  QTest::mouseClick(window->copy_button(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "What I did: pressed Return.");
  // The click has returned while the box is still showing, so this box does not block its caller
  // and the test closes it itself.
  QMessageBox* box = visible_message_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Bug Report has been copied to Clipboard.");
  box->accept();
  window->close();
}

TEST_F(BugReport, OpenMailClientHandsAnEncodedMailtoLinkToTheDesktop) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("mailto", &catcher, "handle");
  ide::BugReportInterface* window = ide::report_bug_callback();
  QTest::mouseClick(window->open_client_button(), Qt::LeftButton);
  ASSERT_EQ(catcher.urls.size(), 1u);
  EXPECT_EQ(catcher.urls[0].toEncoded(), "mailto:vx-varnix-support@example.org?subject=Bug%20Report");
  window->close();
  QDesktopServices::unsetUrlHandler("mailto");

  // Text that would add mail fields or end the link stays inside the subject or the address.
  struct Case { QString address, subject; };
  // An unescaped & would split the query in two, # would start a fragment, and ? in an address
  // would end the path early. The last case adds letters outside ASCII, a literal percent sign,
  // quotes and a line end.
  for (const Case& c : std::vector<Case>{{"help@example.org", "Bug & report?cc=evil@example.org#x"},
                                         {"a?cc=evil@example.org", "Bug Report"},
                                         {"ž@example.org", "Chyba: 100% = \"špatně\"\n"}}) {
    QUrl url = ide::bug_report_mailto_url(c.address, c.subject);
    EXPECT_TRUE(url.isValid()) << url.errorString().toStdString();
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(QUrl::FullyDecoded), c.address);
    EXPECT_FALSE(url.hasFragment());
    QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), c.subject) << url.toEncoded().toStdString();
    EXPECT_FALSE(url.toEncoded().contains(' '));
    EXPECT_FALSE(url.toEncoded().contains('\n'));
  }
}

TEST(WarningDisplay, UserWarningsAppearInAMessageBoxAsPlainText) {
  ide::install_warning_display();
  QString seen;
  // The timer is set before the warning because user_warn has to stay in an event loop until the
  // box closes: the callback runs inside that call, and the text is compared right after it.
  QTimer::singleShot(50, [&] {
    if (QMessageBox* box = visible_message_box()) {
      seen = box->text();
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      box->accept();
    }
  });
  utils::user_warn("Network error. <i>Switching</i> to Offline. ");
  EXPECT_EQ(seen, "Network error. <i>Switching</i> to Offline. ");
}

}  // namespace

#include "bug_report_test.moc"
