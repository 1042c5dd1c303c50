// The progress runner with the real Lisp system and real widgets: values, warnings and conditions
// carried back to the caller, the delayed dialog and its Abort, nested runs, printing, client calls
// and the killable state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "embedded/boundary.h"
#include "net/progress.h"
#include "ide/progress_dialog.h"
#include "net/progress_runner.h"
#include "shell/user_warning.h"
#include "net/network.h"
#include "net/sync.h"
#include "shell/paths.h"
#include "support/apache_fixture.h"
#include "support/temp_env.h"
#include "support/tiny_server.h"

using embedded::CallResult;
using embedded::eval_text;
using progress::ProgressDialog;

namespace {

// A form that fails is reported here with its message and yields an empty string, so value() is
// not read from a failed result.
std::string lisp_print(const std::string& form) {
  CallResult r = eval_text(form);
  EXPECT_TRUE(r.ok()) << form << ": " << r.message;
  return r.ok() ? r.value().print() : std::string();
}

// Takes the first visible match, so a dialog that is closed but not yet deleted counts as gone.
ProgressDialog* shown_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<ProgressDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

// Watches for the progress dialog while a run waits, and acts on it once it is shown.
class DialogWatch {
 public:
  using Action = std::function<void(ProgressDialog*)>;
  // Create the watch before the run, on the thread that makes the call. That call blocks, so polls
  // arrive only while the thread's events are processed inside it. act_after_ms counts from the
  // first sighting of the dialog, not from here.
  explicit DialogWatch(Action action, int act_after_ms = 0) : action_(std::move(action)), act_after_ms_(act_after_ms) {
    started_ = std::chrono::steady_clock::now();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  bool seen = false;
  // Stays -1 until the dialog is first seen; counted from the construction of the watch.
  long long shown_after_ms = -1;
  std::string title, message, later_message;
  bool modal = false;

 private:
  void poll() {
    ProgressDialog* d = shown_dialog();
    if (!d) return;
    auto now = std::chrono::steady_clock::now();
    // The first sighting fixes title, message and modality once; later polls leave them alone, so
    // message keeps the opening text even if the worker changes it.
    if (!seen) {
      seen = true;
      shown_at_ = now;
      shown_after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
      title = d->windowTitle().toStdString();
      message = d->pd_message()->text().toStdString();
      modal = d->isModal() || d->windowModality() != Qt::NonModal;
    }
    // With 0 the action follows in the same poll that first sees the dialog.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - shown_at_).count() < act_after_ms_) return;
    // Read just before the action, while the dialog still shows what the worker last sent.
    later_message = d->pd_message()->text().toStdString();
    // Stopping first makes the action run once, even if it processes events itself and would
    // otherwise let poll() in again.
    timer_.stop();
    if (action_) action_(d);
  }
  Action action_;
  int act_after_ms_;
  QTimer timer_;
  std::chrono::steady_clock::time_point started_, shown_at_;
};

void click_abort(ProgressDialog* d) { QTest::mouseClick(d->pd_abort_button(), Qt::LeftButton); }

bool worker_alive() {
  // Finds the worker by its process name, so it depends on the runner using exactly this string;
  // the first test below pins the name.
  return eval_text("(find \"Progress Worker\" (mp:all-processes) :key #'mp:process-name :test #'equal)").value().is_nil() == false;
}

TEST(Progress, ValuesComeBackWithinTheDelayWithoutADialog) {
  const int before = ProgressDialog::created_count();
  // The delay of 5 seconds is far longer than the work, so the call returns before a dialog is
  // due. The third value shows that the function ran on the worker and not in the caller.
  EXPECT_EQ(lisp_print("(multiple-value-list (progress:call-with-progress '(:dialog-delay 5)"
                       "  (lambda (a b) (values a b (mp:process-name mp:*current-process*))) 1 2))"),
            "(1 2 \"Progress Worker\")");
  EXPECT_EQ(lisp_print("(progress:with-progress (:message \"x\") (+ 20 22))"), "42");
  // Standard and given initial bindings reach the worker.
  ASSERT_TRUE(eval_text("(defvar cl-user::*bound-for-worker* 1)").ok());
  // The global value is 1, so 42 can only come from the binding pair handed to the worker. The
  // unqualified symbols also need *PACKAGE* to be CL-USER when the form is read.
  EXPECT_EQ(lisp_print("(progress:call-with-progress (list :initial-bindings (list (cons '*bound-for-worker* 42)))"
                       "  (lambda () (list *bound-for-worker* (package-name *package*))))"),
            "(42 \"COMMON-LISP-USER\")");
  // With *IGNORE-PROGRESS* the function runs in the calling thread.
  EXPECT_EQ(lisp_print("(let ((progress:*ignore-progress* t) (caller mp:*current-process*))"
                       "  (progress:call-with-progress nil (lambda () (eq mp:*current-process* caller))))"),
            "T");
  // Covers all the runs above: none of them may have created a dialog, not even a hidden one.
  EXPECT_EQ(ProgressDialog::created_count(), before);
}

TEST(Progress, WarningsAreSignalledAgainInTheCallerInOrderBeforeTheValues) {
  // Lets Lisp code on the worker raise a user warning from C++, the third source of warnings tried
  // below.
  embedded::define_function("CL-USER", "CXX-WARN-ON-WORKER", [](const std::vector<embedded::Value>& a) {
    utils::user_warn(a.at(0).to_utf8());
    return embedded::nil();
  });
  // Each entry pairs the warning's text with T if the handler ran on the caller's thread. PUSH
  // evaluates the call before it reads seen, so :DONE lands after the warnings, and its last place
  // in the reversed list proves the order.
  EXPECT_EQ(lisp_print("(let ((seen nil) (caller mp:*current-process*))"
                       "  (handler-bind ((warning (lambda (w) (push (list (princ-to-string w) (eq mp:*current-process* caller)) seen)"
                       "                            (muffle-warning w))))"
                       "    (push (progress:call-with-progress nil"
                       "            (lambda () (warn \"first\") (utils:user-warn \"second ~a\" 2) (cxx-warn-on-worker \"third\") :done))"
                       "          seen))"
                       "  (reverse seen))"),
            "((\"first\" T) (\"second 2\" T) (\"third\" T) :DONE)");
  // A C++ handler around the caller sees the user warnings of the worker; plain warnings not.
  std::vector<std::string> taken;
  // Takes effect for the rest of the scope, so it must stand before the form is evaluated.
  utils::UserWarningHandler handler([&](const std::string& t) { taken.push_back(t); });
  // Only plain warnings are muffled in Lisp. The user warnings pass this handler and go on outward
  // to the C++ one, which leaves "a" and "c" but not "b".
  ASSERT_TRUE(eval_text("(handler-bind (((and warning (not utils:user-warning)) #'muffle-warning))"
                        "  (progress:call-with-progress nil (lambda () (utils:user-warn \"a\") (warn \"b\") (cxx-warn-on-worker \"c\"))))")
                  .ok());
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "c"}));
}

TEST(Progress, SeriousConditionIsLoggedOnTheWorkerAndSignalledInTheCaller) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's log folder.
  const fs::path dir = fs::temp_directory_path() / ("vx-progress-log-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The trailing slash makes Lisp read the string as a directory and not as a file name.
  ASSERT_TRUE(eval_text("(utils:log-init \"" + dir.string() + "/\" \"vx-varnix-error-log-\" \"log\" 5 \"VX-VARNIX PR 206\")").ok());
  // Evaluated twice, with a writable and an unwritable log, and the answer must be the same.
  // HANDLER-CASE sits outside HANDLER-BIND, so "before" is already recorded when the error unwinds
  // to it.
  const std::string run =
      "(let ((seen nil))"
      "  (handler-case"
      "      (handler-bind ((warning (lambda (w) (push (princ-to-string w) seen) (muffle-warning w))))"
      "        (progress:call-with-progress (list :handler-hook #'utils:log-error-to-file)"
      "          (lambda () (warn \"before\") (error \"Broken ~a. \" 7))))"
      "    (error (e) (list (reverse seen) (princ-to-string e) (eq (mp:process-name mp:*current-process*) \"Progress Worker\")))))";
  EXPECT_EQ(lisp_print(run), "((\"before\") \"Broken 7. \" NIL)");
  // The file name joins the prefix and type given to log-init around the number 1.
  std::ifstream in(dir / "vx-varnix-error-log-1.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("ERROR: Broken 7. "), std::string::npos) << text.str();
  // A log that cannot be written changes nothing for the caller.
  std::ofstream(dir / "blocker") << "";
  // "blocker" is a regular file, so no folder can be made beneath it, whatever rights the user
  // running the test has.
  ASSERT_TRUE(eval_text("(utils:log-init \"" + (dir / "blocker" / "log").string() + "/\" \"p-\" \"log\" 5 \"x\")").ok());
  EXPECT_EQ(lisp_print(run), "((\"before\") \"Broken 7. \" NIL)");
  // Running out of stack is a serious condition too, and the caller goes on.
  CallResult overflow = eval_text("(progress:call-with-progress nil (lambda () (labels ((f (n) (1+ (f n)))) (f 1))))");
  // The function never changes n, and adding 1 after the inner call keeps every frame alive, so
  // the recursion cannot become a loop and must exhaust the stack.
  EXPECT_EQ(overflow.condition_type, "EXT:STACK-OVERFLOW");
  fs::remove_all(dir);
}

TEST(Progress, DeepRecursionOnTheWorkerGetsMoreStack) {
  // The addition waits for the inner call, so 100,000 frames are live at the deepest point; the
  // printed 100000 shows that each level also returned.
  EXPECT_EQ(lisp_print("(progress:call-with-progress nil"
                       "  (lambda () (labels ((f (n) (if (= n 0) 0 (1+ (f (1- n)))))) (f 100000))))"),
            "100000");
}

TEST(Progress, DialogAppearsAfterTheDelayAndAbortKillsAKillableRun) {
  const int before = ProgressDialog::created_count();
  // The dialog is due at about 0.3 s and the worker changes the message at 0.5 s. Clicking 350 ms
  // after the first sighting, near 0.65 s, lets the watch catch both texts.
  DialogWatch watch(click_abort, 350);
  // The final loop never calls check-termination, so only a kill can end this run.
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.3 :message \"Downloading courses…\" :killablep t)"
                           "  (lambda () (sleep 0.5) (progress:message \"Step ~a\" 3) (loop (sleep 0.01))))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted) << r.message;
  EXPECT_TRUE(watch.seen);
  // Allows 20 ms less than the configured 300 ms, so a small timing difference does not fail the
  // test.
  EXPECT_GE(watch.shown_after_ms, 280);
  EXPECT_EQ(watch.title, "VX Varnix");
  EXPECT_EQ(watch.message, "Downloading courses…");
  EXPECT_EQ(watch.later_message, "Step 3");
  EXPECT_TRUE(watch.modal);
  EXPECT_EQ(ProgressDialog::created_count(), before + 1);
  EXPECT_FALSE(worker_alive());
  // Lets pending events run, so a dialog that is still closing is gone before the next check.
  QTest::qWait(20);
  EXPECT_EQ(shown_dialog(), nullptr);
}

TEST(Progress, AbortOfANonKillableRunStopsAtItsNextCheck) {
  ASSERT_TRUE(eval_text("(progn (defvar cl-user::*chunks* 0) (defvar cl-user::*in-chunk* nil))").ok());
  // The Abort button and closing the window do the same.
  for (bool by_closing : {false, true}) {
    // Both passes share these variables, and DEFVAR does not reset one that already has a value.
    ASSERT_TRUE(eval_text("(setf *chunks* 0 *in-chunk* nil)").ok());
    // The cast gives both branches type void, since close() returns bool and click_abort nothing.
    DialogWatch watch([by_closing](ProgressDialog* d) { by_closing ? (void)d->close() : click_abort(d); }, 50);
    // The abort comes near 0.15 s, inside the first chunk of 0.25 s. The flag is cleared only
    // after the sleep, so finding it NIL later means that the chunk ran to its end.
    CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1)"
                             "  (lambda () (loop (setf *in-chunk* t) (sleep 0.25) (setf *in-chunk* nil) (incf *chunks*)"
                             "                   (progress:check-termination))))");
    EXPECT_EQ(r.status, CallResult::Status::Aborted) << r.message;
    EXPECT_TRUE(watch.seen);
    // The chunk that was running when the user aborted was finished, not cut off.
    EXPECT_EQ(lisp_print("*in-chunk*"), "NIL");
    // One chunk is the expected count; up to 3 leaves room for a slow machine, while still showing
    // that the loop stopped soon after the click.
    EXPECT_EQ(lisp_print("(<= 1 *chunks* 3)"), "T");
    EXPECT_FALSE(worker_alive());
  }
  // A worker that makes itself killable is killed at once.
  DialogWatch watch(click_abort, 50);
  auto start = std::chrono::steady_clock::now();
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1)"
                           "  (lambda () (progress:set-killablep t) (loop (sleep 0.01))))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted);
  // The loop has no check of its own, so it would never end without the kill; 5 seconds is a wide
  // bound for a click due at about 0.15 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Progress, AKillNeverCutsThroughCppCodeOfTheWorker) {
  // Atomic because the worker counts while the test thread reads. The function registered below
  // holds references to both, so it may be called only while this test runs.
  std::atomic<int> started{0}, finished{0};
  embedded::define_function("CL-USER", "CXX-SLOW-STEP", [&](const std::vector<embedded::Value>&) {
    // The destructor counts every way out of the step, including unwinding. A thread cut off
    // inside the C++ code would leave finished behind started.
    struct Finish {
      std::atomic<int>& n;
      ~Finish() { ++n; }
    } finish{finished};
    ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return embedded::nil();
  });
  // The click falls near 0.12 s, while the first step of 300 ms is still sleeping, so the kill has
  // to wait for it.
  DialogWatch watch(click_abort, 20);
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1 :killablep t)"
                           "  (lambda () (loop (cxx-slow-step) (progress:check-termination))))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted);
  EXPECT_GE(started.load(), 1);
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_FALSE(worker_alive());
  // Without a check of its own the worker is still killed, between two C++ calls.
  DialogWatch again(click_abort, 20);
  // Here the kill can land in the Lisp sleep between two steps. The counters carry on from the
  // first run, so their equality covers both runs.
  r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1 :killablep t)"
                "  (lambda () (loop (cxx-slow-step) (sleep 0.05))))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted);
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_FALSE(worker_alive());
}

TEST(Progress, CppCodeOfANonKillableRunStopsAtItsCheck) {
  std::atomic<int> started{0}, finished{0};
  embedded::define_function("CL-USER", "CXX-MIRROR-LIKE", [&](const std::vector<embedded::Value>&) {
    // Left alone, the loop would take about 3 seconds (100 times 30 ms); the abort near 0.12 s
    // falls early in it.
    for (int directory = 0; directory < 100; ++directory) {
      // Declared inside the loop, so the round that check_termination leaves by unwinding is
      // counted as finished too.
      struct Finish {
        std::atomic<int>& n;
        ~Finish() { ++n; }
      } finish{finished};
      ++started;
      progress::check_termination();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return embedded::keyword("ALL-DONE");
  });
  progress::check_termination();  // outside a worker: nothing
  DialogWatch watch(click_abort, 20);
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1) (lambda () (cxx-mirror-like)))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted) << r.message;
  // Fewer than 100 rounds means that the check ended the loop before it could return ALL-DONE.
  EXPECT_LT(started.load(), 100);
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_FALSE(worker_alive());
}

TEST(Progress, CppWorkRunsBehindTheSameRunner) {
  // Values: the work runs on the worker, and its user warnings reach the caller's handler.
  std::vector<std::string> warnings;
  utils::UserWarningHandler handler([&](const std::string& t) { warnings.push_back(t); });
  std::thread::id worker_thread;
  const int before = ProgressDialog::created_count();
  // The work sleeps 300 ms against a delay of 0.1 s, so exactly one dialog is expected. The
  // captured thread id is read only after the call has returned.
  progress::call_with_progress({.dialog_delay = 0.1, .message = "Downloading courses…"}, [&] {
    worker_thread = std::this_thread::get_id();
    utils::user_warn("Network error. Switching to Offline. ");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  EXPECT_NE(worker_thread, std::this_thread::get_id());
  EXPECT_EQ(warnings, std::vector<std::string>{"Network error. Switching to Offline. "});
  EXPECT_EQ(ProgressDialog::created_count(), before + 1);
  // A C++ exception of the work comes back as an error.
  try {
    // The exception crosses from the worker as a LispError: its original type is lost, but its
    // text is kept unchanged.
    progress::call_with_progress({.log_errors = false}, [] { throw std::runtime_error("Disk full. "); });
    ADD_FAILURE() << "no error";
  } catch (const embedded::LispError& e) {
    EXPECT_STREQ(e.what(), "Disk full. ");
  }
  // Abort, from the dialog.
  DialogWatch watch(click_abort, 20);
  // A C++ caller learns of the abort through this exception, where eval_text reports the status
  // Aborted. The work never returns by itself, so the check is its only way out.
  EXPECT_THROW(progress::call_with_progress({.dialog_delay = 0.1}, [] {
    for (;;) {
      progress::check_termination();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }), progress::RunAbortedByUser);
  EXPECT_FALSE(worker_alive());
}

TEST(Progress, NestedRunsShowNoSecondDialogAndTheirKillableOptionLastsTheirRun) {
  // The same flag is read before, during and after the inner run: NIL, T, NIL. The option must
  // therefore be restored when the inner run ends, or the rest of the outer run would stay
  // killable.
  EXPECT_EQ(lisp_print("(progress:call-with-progress nil"
                       "  (lambda () (list (progress::run-killablep progress::*worker-run*)"
                       "                   (progress:call-with-progress '(:killablep t)"
                       "                     (lambda () (progress::run-killablep progress::*worker-run*)))"
                       "                   (progress::run-killablep progress::*worker-run*)"
                       "                   (mp:process-name mp:*current-process*))))"),
            "(NIL T NIL \"Progress Worker\")");
  // An abort during the killable inner run kills it even though the outer run is not killable.
  const int before = ProgressDialog::created_count();
  DialogWatch watch(click_abort, 50);
  // The inner delay of 0 would bring up a dialog at once if nested runs had their own. The count
  // may rise by one only, for the outer run's dialog.
  CallResult r = eval_text("(progress:call-with-progress '(:dialog-delay 0.1)"
                           "  (lambda () (progress:call-with-progress '(:dialog-delay 0 :killablep t)"
                           "               (lambda () (loop (sleep 0.01))))))");
  EXPECT_EQ(r.status, CallResult::Status::Aborted);
  EXPECT_EQ(ProgressDialog::created_count(), before + 1);
  EXPECT_FALSE(worker_alive());
}

TEST(Progress, PrintRequestsGoToThePrinterOnTheCallerThread) {
  // Refers to caller and out as free variables, so it has to be spliced into a LET that binds
  // both. The T in each entry shows that the printer ran on the caller's thread.
  const std::string printer =
      "(lambda (values &key kind) (push (list values kind (eq mp:*current-process* caller)) out))";
  // The sleep of 0.3 s outlasts the 0.1 s delay, so one request is sent before the dialog is due
  // and one after it.
  EXPECT_EQ(lisp_print("(let ((out nil) (caller mp:*current-process*))"
                       "  (progress:call-with-progress (list :printer " + printer + " :dialog-delay 0.1)"
                       "    (lambda () (progress:progress-print '(1 2) :kind :print) (sleep 0.3)"
                       "               (progress:progress-print '(\"x\") :kind :warning) :ok))"
                       "  (reverse out))"),
            "(((1 2) :PRINT T) ((\"x\") :WARNING T))");
  // Without a printer print requests are dropped; outside a worker the default printer prints.
  EXPECT_EQ(lisp_print("(progress:call-with-progress nil (lambda () (progress:progress-print '(1)) :quiet))"), ":QUIET");
  // The default printer is set back to NIL before the form ends; otherwise later prints would
  // still go to this closure.
  EXPECT_EQ(lisp_print("(let ((out nil) (caller mp:*current-process*))"
                       "  (progress:progress-init :default-printer " + printer + ")"
                       "  (progress:progress-print '(3) :kind :normal)"
                       "  (progress:progress-init :default-printer nil)"
                       "  out)"),
            "(((3) :NORMAL T))");
}

TEST(Progress, ClientCallsRunOnTheCallerBeforeAndAfterTheDialogAppears) {
  const int before = ProgressDialog::created_count();
  // The first call comes at once and the second after 0.5 s, when the dialog is up. LIST takes
  // only the primary value of each call, so :SECOND does not appear in the result.
  EXPECT_EQ(lisp_print("(let ((caller mp:*current-process*))"
                       "  (progress:call-with-progress '(:dialog-delay 0.2)"
                       "    (lambda () (list (progress:progress-call-in-client-process"
                       "                       (lambda (x) (list x (eq mp:*current-process* caller))) 5)"
                       "                     (progn (sleep 0.5)"
                       "                       (progress:progress-call-in-client-process"
                       "                         (lambda (x) (values (list x (eq mp:*current-process* caller)) :second)) 6))))))"),
            "((5 T) (6 T))");
  EXPECT_EQ(ProgressDialog::created_count(), before + 1);
  // Time spent serving a call before the dialog appears does not count toward its delay.
  EXPECT_EQ(lisp_print("(progress:call-with-progress '(:dialog-delay 0.3)"
                       "  (lambda () (progress:progress-call-in-client-process (lambda () (sleep 0.6) 1)) (sleep 0.05) 2))"),
            "2");
  // The worker spent 0.6 s waiting for the client and only about 0.05 s on its own. Just the
  // latter counts against the 0.3 s delay, so the total stays where it was.
  EXPECT_EQ(ProgressDialog::created_count(), before + 1);
  // An error of the client function ends the run with it, and the caller sees it.
  CallResult r = eval_text("(progress:call-with-progress nil"
                           "  (lambda () (progress:progress-call-in-client-process (lambda () (error \"Client failed. \")))))");
  // The status is Error and not Aborted, so a failing client function stays distinct from a click
  // on Abort.
  EXPECT_EQ(r.status, CallResult::Status::Error);
  EXPECT_EQ(r.message, "Client failed. ");
  // Outside a worker the function is simply applied.
  EXPECT_EQ(lisp_print("(progress:progress-call-in-client-process #'+ 1 2)"), "3");
}

}  // namespace

namespace {

TEST(Progress, ASlowMirrorShowsWhichFolderItFetchesAndHowManyFiles) {
  // The sample server behind a stand-in that answers every connection a quarter second late.
  testing_support::ApacheServer apache(testing_support::source_dir() / "sample");
  // Every request passes through here, so even a few files take longer than the 0.2 s dialog delay
  // set below.
  testing_support::TinyServer slow([&](const std::string& target) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return testing_support::relay_get(apache.port(), target);
  });
  shell::set_server_address("127.0.0.1", slow.port());
  net::set_use_network_at_start(true);
  const std::filesystem::path target = std::filesystem::temp_directory_path() / ("vx-slow-" + std::to_string(::getpid()));
  std::filesystem::create_directories(target);
  std::vector<std::string> seen;
  // The empty action leaves the run alone. This watch stops at its first sighting, so a second
  // timer is needed to follow the text through the whole run.
  DialogWatch watch([&](ProgressDialog*) {}, 0);
  QTimer sample;
  sample.setInterval(20);
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (ProgressDialog* d = shown_dialog()) {
      const std::string text = d->pd_message()->text().toStdString();
      // Stores a text only when it differs from the last one, so seen holds the sequence of
      // messages and not one entry per tick.
      if (seen.empty() || seen.back() != text) seen.push_back(text);
    }
  });
  sample.start();
  progress::ProgressOptions o;
  o.dialog_delay = 0.2;
  o.message = "Initializing Course\u2026";
  progress::call_with_progress(o, [&] {
    net::SyncOptions options;
    options.targ_root = shell::Path::local(target, true);
    net::sync(shell::Path::relative("courses/2025/VX1/src/"), options);
  });
  // Removed before the assertion, which would leave the test at once on failure and skip the
  // cleanup.
  std::filesystem::remove_all(target);
  ASSERT_TRUE(watch.seen);
  bool told = false;
  // Only the start and end are compared, because the number of files between them changes as the
  // run goes on.
  for (const std::string& text : seen)
    told = told || (text.starts_with("Downloading /varnix/courses/2025/VX1/src/ (") && text.ends_with(" files)\u2026"));
  EXPECT_TRUE(told) << ::testing::PrintToString(seen);
}

}  // namespace
