// The mirror runs as Lisp calls them, inside real progress runs: written files come back as
// namestrings, an HTTP error status arrives as MODEL:HTTP-ERROR-CONDITION (not an error), and an
// abort from the progress dialog ends the run at its next directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "embedded/boundary.h"
#include "net/net_test_util.h"
#include "net/network.h"
#include "ide/progress_dialog.h"
#include "net/progress_runner.h"
#include "support/tiny_server.h"
#include "support/apache_fixture.h"

using namespace net_test;
using embedded::CallResult;
using embedded::eval_text;

namespace {

std::string print(const std::string& form) {
  CallResult r = eval_text(form);
  EXPECT_TRUE(r.ok()) << form << ": " << r.message;
  return r.ok() ? r.value().print() : std::string();
}

}  // namespace

TEST(MirrorFromLisp, RunsAnswerNamestringsAndAFolderTheServerLacksEndsOnlyItsRun) {
  net::set_use_network_at_start(true);
  ScopedDir docroot("docroot");
  write_text(docroot.path / "varnix" / "help" / "help.html", "help");
  write_text(docroot.path / "varnix" / "courses" / "2024" / "VX1" / "plist.lisp", "()");
  testing_support::ApacheServer apache(docroot.path);
  shell::set_server_address("127.0.0.1", apache.port());

  std::string expected = "(\"" + (shell::local_sync_path().to_local() / "help" / "help.html").lexically_normal().string() + "\")";
  EXPECT_EQ(print("(progress:call-with-progress nil #'model:sync-root-run)"), expected);
  EXPECT_EQ(print("(model:network-used-p)"), "T");
  // A folder the server does not have ends that run only, inside a progress run or not.
  EXPECT_EQ(print("(model:sync-teacher-files-run \"VX1\" 2024)"), "NIL");
  EXPECT_EQ(print("(progress:call-with-progress nil #'model:sync-teacher-files-run \"VX1\" 2024)"), "NIL");
  EXPECT_EQ(print("(model:network-used-p)"), "T");
}

TEST(MirrorFromLisp, AbortFromTheDialogEndsTheRunAtItsNextDirectory) {
  net::set_use_network_at_start(true);
  // Twenty directories, each listing answered after a pause, each with one file.
  std::string root_listing = "<table>";
  for (int i = 0; i < 20; ++i)
    root_listing += "<tr><td></td><td><a href=\"x\">d" + std::to_string(i) + "/</a></td><td>2024-09-12 10:34</td></tr>";
  root_listing += "</table>";
  std::string dir_listing =
      "<table><tr><td></td><td><a href=\"x\">f.txt</a></td><td>2024-09-12 10:34</td></tr></table>";
  testing_support::TinyServer server([&](const std::string& target) {
    if (target == "/varnix/") return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + root_listing};
    if (target.back() == '/') {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + dir_listing};
    }
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nf"};
  });
  shell::set_server_address("127.0.0.1", server.port());

  QTimer poll;
  bool clicked = false;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<progress::ProgressDialog*>(w); d && d->isVisible() && !clicked) {
        clicked = true;
        d->pd_abort_button()->click();
      }
  });
  poll.start();
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1) #'model:sync-root-run)");
  poll.stop();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(r.status, CallResult::Status::Aborted) << r.message;
  fs::path sync = shell::local_sync_path().to_local();
  int done = 0;
  for (int i = 0; i < 20; ++i) done += fs::exists(sync / ("d" + std::to_string(i)) / "f.txt");
  EXPECT_GE(done, 1);
  EXPECT_LT(done, 20) << "the run ended before its last directory";
  EXPECT_TRUE(net::network_used_p());
}
