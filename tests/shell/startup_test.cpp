/*
 * Runs the whole start-up through shell::main and checks what it leaves behind: the trace of
 * phases, the messages, the warnings and the error log. The fixture installs the program's real
 * steps, then wraps or replaces a few of them so that each case can observe them without a main
 * window. Plugs, the message presenter, the network switch and Lisp definitions are shared by the
 * whole process, so the fixture sets or restores them around each case. Some cases start a local
 * Apache server; the others start offline or call a single handler directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QEvent>
#include <QObject>

#include <fstream>
#include <string>
#include <vector>

#include "embedded/boundary.h"
#include "shell/paths.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"
#include "shell/scoped_home.h"
#include "app/startup_steps.h"
#include "model/courses/startup_steps.h"
#include "support/apache_fixture.h"
#include "net/network.h"
#include "shell/build_settings.h"
#include "shell/error_log.h"
#include "shell/user_warning.h"
#include "shell/startup.h"

using shell::StartOptions;

namespace {

// Every plug records itself; messages are collected instead of shown.
class StartupTest : public ::testing::Test {
 protected:
  // The order matters: the plugs are emptied, then filled with the program's own steps, and only
  // then wrapped, because each wrapper needs the real step to forward to. The network switch is
  // turned on here since an offline start in an earlier case leaves it off.
  StartupTest() {
    shell::clear_startup_trace();
    shell::startup_plugins() = {};
    app::plug_startup_steps();
    shell::set_use_network(true);
    shell::set_message_presenter([this](shell::MessageKind, const std::string& text) { messages.push_back(text); });
    auto& p = shell::startup_plugins();
    // The init-capture copies the real step before the assignment replaces it. Reading p.log_init
    // inside the lambda instead would make the wrapper call itself without end.
    p.log_init = [this, real = p.log_init](const std::string& version) {
      log_versions.push_back(version);
      real(version);
    };
    p.check_app_version = [this, real = p.check_app_version] {
      version_checked = true;
      return real();
    };
    // This step is replaced outright and not forwarded, so no window opens. It copies the warnings
    // the window would receive, which lets a case tell "reached with no warnings" from "not
    // reached" by putting a marker in window_warnings first.
    p.ide_interface_init = [this](const StartOptions&, const shell::StartupWarnings& w) {
      window_warnings = std::vector<std::string>(w.list().begin(), w.list().end());
    };
  }
  // The plugs and the presenter hold lambdas that capture this fixture, so they must go before it
  // does. The Lisp definition is put back because a case may have redefined it, and the Lisp world
  // outlives the case.
  ~StartupTest() override {
    shell::startup_plugins() = {};
    shell::set_message_presenter(nullptr);
    embedded::eval_text("(setf (fdefinition 'init-with-patches) *saved-init-with-patches*)", "MODEL");
  }
  // Turning the network off explicitly adds the "use-network" phase to the trace; leaving the
  // option unset does not.
  static StartOptions offline() {
    StartOptions o;
    o.use_network_p = false;
    o.set_debugger_hook_p = false;
    return o;
  }
  // ASSERT_TRUE returns from this helper only. A failing form marks the case as failed, but the
  // caller goes on with its next line.
  static void lisp(const char* form) {
    embedded::CallResult r = embedded::eval_text(form, "MODEL");
    ASSERT_TRUE(r.ok()) << form << ": " << r.message;
  }
  // DEFVAR sets a variable only while it is unbound, so the first case saves the original function
  // and later ones leave that value alone, even if the function was redefined in between.
  void SetUp() override { lisp("(defvar *saved-init-with-patches* (fdefinition 'init-with-patches))"); }

  // Being a member, the private home exists before the constructor body runs and goes away after
  // the destructor body, so the steps plugged in between see its directories.
  shell_testing::ScopedHome home_;
  std::vector<std::string> messages;
  std::vector<std::string> log_versions;
  std::vector<std::string> window_warnings;
  bool version_checked = false;
};

TEST_F(StartupTest, PhasesRunInTheirOrder) {
  StartOptions o = offline();
  // Needed for "compile-development-patches" to appear in the trace; a start without this option
  // leaves that phase out.
  o.development_patches_p = true;
  shell::StartupResult r = shell::main(o);
  ASSERT_TRUE(r.completed) << r.error;
  // Phases are traced even when they have little to do: "debugger-hook" is listed although
  // offline() switches the hook off.
  const std::vector<std::string> expected = {
      "debugger-hook", "init",          "use-network", "log-init",   "init-patches",  "check-app-version",
      "sync-patches",  "compile-development-patches", "load-patches",  "init-with-patches",
      "log-reopen",    "course-plists", "preferences", "sync-root",    "make-new-course",
      "ide-interface-init"};
  EXPECT_EQ(shell::startup_trace(), expected);
  // The log is initialised once before the patches are loaded, when the patch level is still
  // reported as unknown, and again at "log-reopen" with the final number.
  EXPECT_EQ(log_versions, (std::vector<std::string>{"VX-VARNIX PR unknown (startup)", "VX-VARNIX PR 200"}));
  EXPECT_FALSE(net::network_used_p());
  EXPECT_TRUE(shell::use_development_patches());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(shell::defpref_old_paths_migrated_p()) << "the preferences were initialised";
  // The Lisp variables are checked as well as the C++ accessors, since both sides must see the
  // same settings.
  lisp("(assert (and *use-development-patches* (not *use-development-libraries*)))");
  lisp("(assert (eq t (symbol-value '*defpref-old-paths-migrated-p*)))");
}

TEST_F(StartupTest, ANormalStartChecksTheVersionAgainstTheServer) {
  testing_support::ApacheServer server(std::filesystem::path(shell::build::kSourceDir) / "sample");
  // The server's port is known only once it runs, so the address is set after it is constructed
  // and before main.
  shell::set_server_address("127.0.0.1", server.port());
  StartOptions o;
  o.set_debugger_hook_p = false;
  shell::StartupResult r = shell::main(o);
  ASSERT_TRUE(r.completed);
  const auto& trace = shell::startup_trace();
  // Both phases depend on options that are not given here, so they must be missing from the trace.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "compile-development-patches"), 0);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "use-network"), 0);
  EXPECT_TRUE(version_checked);
  EXPECT_TRUE(net::network_used_p()) << "not given: the network switch keeps its value";
  // This server holds no course of this year: that is the one thing the start has to tell.
  ASSERT_EQ(r.warnings.list().size(), 1u);
  EXPECT_NE(r.warnings.list().front().find(" is neither on the server nor on this computer"), std::string::npos);
  // The server root was mirrored, but for the courses and the version marker.
  auto local = [](const char* p) { return shell::local_sync_path(shell::Path::relative(p)).to_local(); };
  EXPECT_TRUE(std::filesystem::exists(local("help/help.html")));
  EXPECT_TRUE(std::filesystem::is_directory(local("patches/")));
  // (The current course is mirrored on its own later; the root mirror leaves the course tree alone.)
  EXPECT_FALSE(std::filesystem::exists(local("courses/2025/")));
  EXPECT_FALSE(std::filesystem::exists(local("minimal-version.txt")));
}

TEST_F(StartupTest, TheMinimalVersionDecidesWhetherTheStartGoesOnline) {
  struct Case {
    const char* minimal;
    bool online;
  };
  // This build is version 200, as the log name elsewhere shows. A minimum of 200 is met exactly
  // and the start stays online; 201 is one too high and the start goes offline. The first text
  // ends in a newline and the second does not, so both forms must parse.
  for (Case c : {Case{"200\n", true}, Case{"201", false}}) {
    SCOPED_TRACE(c.minimal);
    // Each round needs the switch on again, because a refused version turns it off for the whole
    // process.
    shell::set_use_network(true);
    std::filesystem::path docroot = home_.root() / ("server-" + std::string(c.online ? "new" : "old"));
    std::filesystem::create_directories(docroot / "varnix/patches");
    std::ofstream(docroot / "varnix/minimal-version.txt") << c.minimal;
    // Search permission for others lets a server process running under another account pass
    // through the temporary home to its document root.
    std::filesystem::permissions(home_.root(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    testing_support::ApacheServer server(docroot);
    shell::set_server_address("127.0.0.1", server.port());
    // Without this, warnings from the previous round could satisfy the checks below if the window
    // step were not reached.
    window_warnings.clear();
    shell::StartupResult r = shell::main({});
    ASSERT_TRUE(r.completed) << r.error << " / " << ::testing::PrintToString(shell::startup_trace()) << ::testing::PrintToString(messages);
    EXPECT_EQ(net::network_used_p(), c.online);
    if (c.online) {  // nothing but that this server holds no course
      ASSERT_EQ(window_warnings.size(), 1u);
      EXPECT_NE(window_warnings.front().find(" is neither on the server nor on this computer"), std::string::npos);
    }
    else EXPECT_EQ(window_warnings, std::vector<std::string>{"Old version of program. Newest files not downloaded. "});
  }
}

TEST_F(StartupTest, AnUnreachableServerGivesOneOfflineWarning) {
  // The inner scope starts a server just to obtain a port number and then destroys it, so that the
  // start-up below meets an address where that server no longer answers.
  int port;
  {
    testing_support::ApacheServer server(std::filesystem::path(shell::build::kSourceDir) / "sample");
    port = server.port();
  }
  shell::set_server_address("127.0.0.1", port);
  StartOptions o;
  o.set_debugger_hook_p = false;
  shell::StartupResult r = shell::main(o);
  ASSERT_TRUE(r.completed);
  EXPECT_FALSE(net::network_used_p());
  // Comparing the whole list shows that later steps add no network warnings of their own once the
  // first failure has switched the program to offline.
  EXPECT_EQ(window_warnings, std::vector<std::string>{"Network error. Switching to Offline. "});
}

TEST_F(StartupTest, WarningsAreCollectedMostRecentFirstAndReachTheWindow) {
  auto& p = shell::startup_plugins();
  // The real step still runs first; the warning is added after it. Since "init-patches" comes
  // before "sync-root", the warning raised there is the older one and is expected second in the
  // list.
  p.init_patches = [real = p.init_patches] {
    real();
    utils::user_warn("Network error. Switching to Offline. ");
  };
  // One from Lisp, through the same channel.
  p.sync_root = [] {
    embedded::call_or_throw("UTILS", "USER-WARN",
                            {embedded::make_string("Old version of program. Newest files not downloaded. ")});
  };
  std::vector<std::string> displayed;
  // The previous display is kept and put back straight after main, because the new one refers to a
  // local vector.
  utils::WarningDisplay previous =
      utils::set_warning_display([&displayed](const std::string& text) { displayed.push_back(text); });
  shell::StartupResult r = shell::main(offline());
  utils::set_warning_display(previous);
  ASSERT_TRUE(r.completed);
  const std::vector<std::string> expected = {"Old version of program. Newest files not downloaded. ",
                                             "Network error. Switching to Offline. "};
  EXPECT_EQ(window_warnings, expected);
  EXPECT_EQ(std::vector<std::string>(r.warnings.list().begin(), r.warnings.list().end()), expected);
  EXPECT_TRUE(displayed.empty()) << "collected warnings are not shown on their own";

  utils::user_warn("After the start-up. ");
  EXPECT_EQ(r.warnings.list().size(), 2u) << "the handler ends with the start-up";
}

TEST_F(StartupTest, TheErrorLogIsOpenedTwiceAndReceivesUnhandledErrors) {
  ASSERT_TRUE(shell::main(offline()).completed);
  // The settings are those of the second opening, so the name carries the patch level and no
  // longer the "(startup)" text.
  utils::LogSettings log = utils::log_settings();
  EXPECT_EQ(log.program_name_and_version, "VX-VARNIX PR 200");
  EXPECT_EQ(log.dir, shell::app_data_path(shell::Path::relative("error-log/")).to_local());
  EXPECT_EQ(log.name_prefix, "vx-varnix-error-log-");
  EXPECT_EQ(log.type, "log");
  EXPECT_EQ(log.max_count, 5);
  // Opening the log creates no file; one appears only when there is an error to write.
  EXPECT_TRUE(utils::log_files().empty());

  // The plug is changed after a successful start, so the single file found below can only come
  // from the second, failing one.
  shell::startup_plugins().load_patches = [] { throw std::runtime_error("The patch file is damaged. "); };
  EXPECT_FALSE(shell::main(offline()).completed);
  ASSERT_EQ(utils::log_files().size(), 1u);
  EXPECT_NE(utils::all_log_files_text().find("The patch file is damaged. "), std::string::npos);
}

TEST_F(StartupTest, APatchThatReplacesInitWithPatchesRunsInstead) {
  // The replacement runs just one step itself. The missing "log-reopen" therefore proves that the
  // original body was not run, while "ide-interface-init" still follows because main, not this
  // function, goes on to it.
  lisp("(defun init-with-patches () (%startup-step \"sync-root\") :patched)");
  ASSERT_TRUE(shell::main(offline()).completed);
  const auto& trace = shell::startup_trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "log-reopen"), 0);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "sync-root"), 1);
  EXPECT_EQ(trace.back(), "ide-interface-init");
}

TEST_F(StartupTest, AnErrorBeforeTheWindowIsReportedAndAbandonsTheStartUp) {
  struct Case {
    const char* what;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"C++ step", [] { shell::startup_plugins().load_patches = [] { throw std::runtime_error("bad patch"); }; }},
      {"Lisp step", [] { lisp("(defun init-with-patches () (error \"The patch is broken. \"))"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // A marker that the window step would overwrite, even with an empty list. Finding it unchanged
    // proves that the step was not reached.
    window_warnings = {"not called"};
    c.setup();
    shell::StartupResult r = shell::main(offline());
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(messages, std::vector<std::string>{"An unknown error occured. Please send a bug report."});
    EXPECT_EQ(window_warnings, std::vector<std::string>{"not called"}) << "no main window";
    // Both changes are undone after each round. "load-patches" comes before "init-with-patches",
    // so a plug that still threw would end the second round before its Lisp error was reached.
    shell::startup_plugins().load_patches = nullptr;
    lisp("(setf (fdefinition 'init-with-patches) *saved-init-with-patches*)");
  }
}

TEST_F(StartupTest, AnAbortedStartUpOpensNoWindowAndSaysNothing) {
  // StartupAbandoned is the quiet way out: unlike the runtime_error in the case above, it ends the
  // start-up without a message to the user.
  shell::startup_plugins().sync_root = [] { throw shell::StartupAbandoned("Aborted."); };
  shell::StartupResult r = shell::main(offline());
  EXPECT_FALSE(r.completed);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(window_warnings.empty());
}

TEST_F(StartupTest, TheDebuggerHookReportsAndAbandonsOnlyTheCommand) {
  shell::set_debugger_hook(true);
  EXPECT_TRUE(shell::debugger_hook_installed());
  // A global variable carries the result out of the other Lisp thread; it is read only after
  // PROCESS-JOIN, when that thread has finished.
  lisp("(defvar *hook-result* nil)");
  // A Lisp thread without handlers of its own reaches the hook; it abandons that command only.
  lisp("(mp:process-join (mp:process-run-function \"test\" (lambda () (setf *hook-result* "
       "(restart-case (progn (error \"Oops. \") :went-on) (abort () (values :aborted)))))))");
  // :ABORTED means that the ABORT restart was taken; :WENT-ON would mean that ERROR had returned
  // to the failing code.
  lisp("(assert (eq *hook-result* :aborted))");
  EXPECT_EQ(messages, std::vector<std::string>{"An unknown error occured. Please send a bug report."});
  ASSERT_EQ(utils::log_files().size(), 1u) << "logged with the thread's backtrace";
  EXPECT_NE(utils::all_log_files_text().find("Oops. "), std::string::npos);

  // An editor-component error beeps and is not reported.
  messages.clear();
  lisp("(define-condition editor-error (error) ())");
  lisp("(mp:process-join (mp:process-run-function \"test\" (lambda () (setf *hook-result* "
       "(restart-case (progn (error 'editor-error) :went-on) (abort () (values :beeped)))))))");
  lisp("(assert (eq *hook-result* :beeped))");
  EXPECT_TRUE(messages.empty());
  // The count is still one, from the first error, because the log files are not cleared between
  // the two halves.
  EXPECT_EQ(utils::log_files().size(), 1u) << "nothing logged";
  // The hook is installed for the process, not for this fixture, so the case removes it itself.
  shell::set_debugger_hook(false);
  EXPECT_FALSE(shell::debugger_hook_installed());
}

TEST_F(StartupTest, UnrecoverableErrorEndsTheProgram) {
  // The statement runs in a child process, so the exit does not end the test run. Messages
  // collected in a vector there would be lost, which is why the presenter writes to stderr, where
  // EXPECT_EXIT looks for the text.
  EXPECT_EXIT(
      {
        shell::set_message_presenter([](shell::MessageKind, const std::string& text) { std::fputs(text.c_str(), stderr); });
        shell::report_unhandled_error("no way back", false);
      },
      ::testing::ExitedWithCode(1), "An urecoverable error occured. VX Varnix will now quit. \nPlease consult your tutor.");
}

TEST_F(StartupTest, AMissingUserDirectoryOfTheUsersChoiceIsReportedAndForgotten) {
  std::vector<std::string> warnings;
  utils::UserWarningHandler collect([&warnings](const std::string& text) { warnings.push_back(text); });
  // The condition is built by hand, so no such directory or drive is needed. The message names the
  // parent of the path: "/media/usb/VX Varnix/" is reported as "/media/usb/".
  net::TargSyncRootDoesNotExist missing(shell::Path::local("/media/usb/VX Varnix/"));
  EXPECT_TRUE(courses::targ_sync_root_does_not_exist_handler(missing)) << "the restart is taken";
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "User file directory not found in location \"/media/usb/\". Switching to the default location."});
}

// Last: the debug root cannot be switched back within a process.
TEST_F(StartupTest, TheDebugRootReplacesTheServerRoot) {
  // The address must be set before main, since the debug root is built from it. The start is
  // offline, so nothing has to listen on this port; only the resulting addresses are compared.
  shell::set_server_address("127.0.0.1", 8123);
  StartOptions o = offline();
  o.debug_root_p = true;
  ASSERT_TRUE(shell::main(o).completed);
  EXPECT_EQ(shell::remote_sync_path(shell::Path::relative("minimal-version.txt")).namestring(),
            "http://127.0.0.1:8123/varnix-debug/minimal-version.txt");
  // The Lisp side keeps its own copy of the root, which must agree with the C++ one.
  embedded::CallResult r = embedded::eval_text("*remote-root*", "MODEL");
  EXPECT_EQ(r.value().to_utf8(), "http://127.0.0.1:8123/varnix-debug/");
}

}  // namespace

namespace {

// The sample course server must let this build start online.
TEST(SampleServer, ItsMinimalVersionIsMetByThisBuild) {
  // The file is read from the source tree, with no server involved. The comparison allows
  // equality, as the start-up does, and a file without a leading number stops at the assertion.
  // The online case above serves the same sample directory and would go offline if this did not
  // hold.
  std::ifstream in(std::filesystem::path(shell::build::kSourceDir) / "sample/varnix/minimal-version.txt");
  int minimal = -1;
  ASSERT_TRUE(in >> minimal);
  EXPECT_GT(minimal, 0);
  EXPECT_LE(minimal, shell::program_version());
}

}  // namespace

namespace {

// Throws for QEvent::User only and hands other events to QObject, so the failure happens just when
// a test sends one on purpose.
class ThrowingObject : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("A callback failed. ");
    return QObject::event(e);
  }
};

// An exception escaping a GUI callback is reported, abandons that callback and nothing else.
TEST(UnhandledErrors, AFailingGuiCallbackLeavesTheProgramRunning) {
  // This test has no fixture, so it sets up the private home, the plugs and the presenter itself.
  // The home comes first so that the error log is written inside it.
  shell_testing::ScopedHome home;
  shell::startup_plugins() = {};
  app::plug_startup_steps();  // as the program has them: unhandled errors go to the error log
  std::vector<std::string> messages;
  shell::set_message_presenter([&](shell::MessageKind, const std::string& text) { messages.push_back(text); });
  ThrowingObject object;
  QEvent first(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &first));
  // A second event to the same object shows that delivery still works after the first failure and
  // that each failure is reported separately.
  QEvent second(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &second));
  EXPECT_EQ(messages, (std::vector<std::string>{"An unknown error occured. Please send a bug report.",
                                                "An unknown error occured. Please send a bug report."}));
  // Each of the two errors gets a log file of its own.
  EXPECT_EQ(utils::log_files().size(), 2u);
  // The presenter refers to the local vector, so it must be removed before the test returns.
  shell::set_message_presenter(nullptr);
}

}  // namespace
