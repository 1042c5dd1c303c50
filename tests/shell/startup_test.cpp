#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/embedded/boundary.h"
#include "shell/paths.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"
#include "shell/scoped_home.h"
#include "shell/startup.h"

using shell::StartOptions;

namespace {

// Every plug records itself; messages are collected instead of shown.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    shell::clear_startup_trace();
    shell::startup_plugins() = {};
    model::set_use_network(true);
    shell::set_message_presenter([this](shell::MessageKind, const std::string& text) { messages.push_back(text); });
    auto& p = shell::startup_plugins();
    p.log_init = [this](const std::string& version) { log_versions.push_back(version); };
    p.check_app_version = [this] {
      version_checked = true;
      return true;
    };
    p.ide_interface_init = [this](const StartOptions&, const shell::StartupWarnings& w) {
      window_warnings = std::vector<std::string>(w.list().begin(), w.list().end());
    };
  }
  ~StartupTest() override {
    shell::startup_plugins() = {};
    shell::set_message_presenter(nullptr);
    embedded::eval_text("(setf (fdefinition 'init-with-patches) *saved-init-with-patches*)", "MODEL");
  }
  static StartOptions offline() {
    StartOptions o;
    o.use_network_p = false;
    o.set_debugger_hook_p = false;
    return o;
  }
  static void lisp(const char* form) {
    embedded::CallResult r = embedded::eval_text(form, "MODEL");
    ASSERT_TRUE(r.ok()) << form << ": " << r.message;
  }
  void SetUp() override { lisp("(defvar *saved-init-with-patches* (fdefinition 'init-with-patches))"); }

  shell_testing::ScopedHome home_;
  std::vector<std::string> messages;
  std::vector<std::string> log_versions;
  std::vector<std::string> window_warnings;
  bool version_checked = false;
};

TEST_F(StartupTest, PhasesRunInTheirOrder) {
  StartOptions o = offline();
  o.development_patches_p = true;
  shell::StartupResult r = shell::main(o);
  ASSERT_TRUE(r.completed) << r.error;
  const std::vector<std::string> expected = {
      "debugger-hook", "init",          "log-init",   "init-patches",  "check-app-version",
      "sync-patches",  "compile-development-patches", "load-patches",  "init-with-patches",
      "log-reopen",    "course-plists", "preferences", "sync-root",    "make-new-course",
      "ide-interface-init"};
  EXPECT_EQ(shell::startup_trace(), expected);
  EXPECT_EQ(log_versions, (std::vector<std::string>{"VX-VARNIX PR unknown (startup)", "VX-VARNIX PR 206"}));
  EXPECT_FALSE(version_checked) << "offline, the version check asks nobody";
  EXPECT_FALSE(model::use_network());
  EXPECT_TRUE(model::use_development_patches());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(model::defpref_old_paths_migrated_p()) << "the preferences were initialised";
}

TEST_F(StartupTest, ANormalStartSkipsTheDevelopmentCompileAndChecksTheVersion) {
  StartOptions o;
  o.set_debugger_hook_p = false;
  ASSERT_TRUE(shell::main(o).completed);
  const auto& trace = shell::startup_trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "compile-development-patches"), 0);
  EXPECT_TRUE(version_checked);
  EXPECT_TRUE(model::use_network()) << "not given: the network switch keeps its value";
}

TEST_F(StartupTest, WarningsAreCollectedMostRecentFirstAndReachTheWindow) {
  // The user-warning channel plugs in here; this one is a plain list of handlers.
  std::vector<std::function<void(const std::string&)>> handlers;
  auto& p = shell::startup_plugins();
  p.collect_user_warnings = [&handlers](std::function<void(const std::string&)> collect) {
    handlers.push_back(std::move(collect));
    return std::shared_ptr<void>(nullptr, [&handlers](void*) { handlers.pop_back(); });
  };
  p.init_patches = [&handlers] { handlers.back()("Network error. Switching to Offline. "); };
  p.sync_root = [&handlers] { handlers.back()("Old version of program. Newest files not downloaded. "); };
  shell::StartupResult r = shell::main(offline());
  ASSERT_TRUE(r.completed);
  const std::vector<std::string> expected = {"Old version of program. Newest files not downloaded. ",
                                             "Network error. Switching to Offline. "};
  EXPECT_EQ(window_warnings, expected);
  EXPECT_EQ(std::vector<std::string>(r.warnings.list().begin(), r.warnings.list().end()), expected);
  EXPECT_TRUE(handlers.empty()) << "the handler ends with the start-up";
}

TEST_F(StartupTest, APatchThatReplacesInitWithPatchesRunsInstead) {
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
    window_warnings = {"not called"};
    c.setup();
    shell::StartupResult r = shell::main(offline());
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(messages, std::vector<std::string>{"An unknown error occured. Please send a bug report."});
    EXPECT_EQ(window_warnings, std::vector<std::string>{"not called"}) << "no main window";
    shell::startup_plugins().load_patches = nullptr;
    lisp("(setf (fdefinition 'init-with-patches) *saved-init-with-patches*)");
  }
}

TEST_F(StartupTest, AnAbortedStartUpOpensNoWindowAndSaysNothing) {
  shell::startup_plugins().sync_root = [] { throw shell::StartupAbandoned("Aborted."); };
  shell::StartupResult r = shell::main(offline());
  EXPECT_FALSE(r.completed);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(window_warnings.empty());
}

TEST_F(StartupTest, TheDebuggerHookReportsAndAbandonsOnlyTheCommand) {
  shell::set_debugger_hook(true);
  EXPECT_TRUE(shell::debugger_hook_installed());
  lisp("(defvar *hook-result* nil)");
  // A Lisp thread without handlers of its own reaches the hook; it abandons that command only.
  lisp("(mp:process-join (mp:process-run-function \"test\" (lambda () (setf *hook-result* "
       "(restart-case (progn (error \"Oops. \") :went-on) (abort () (values :aborted)))))))");
  lisp("(assert (eq *hook-result* :aborted))");
  EXPECT_EQ(messages, std::vector<std::string>{"An unknown error occured. Please send a bug report."});

  // An editor-component error beeps and is not reported.
  messages.clear();
  lisp("(define-condition editor-error (error) ())");
  lisp("(mp:process-join (mp:process-run-function \"test\" (lambda () (setf *hook-result* "
       "(restart-case (progn (error 'editor-error) :went-on) (abort () (values :beeped)))))))");
  lisp("(assert (eq *hook-result* :beeped))");
  EXPECT_TRUE(messages.empty());
  shell::set_debugger_hook(false);
  EXPECT_FALSE(shell::debugger_hook_installed());
}

TEST_F(StartupTest, UnrecoverableErrorEndsTheProgram) {
  EXPECT_EXIT(
      {
        shell::set_message_presenter([](shell::MessageKind, const std::string& text) { std::fputs(text.c_str(), stderr); });
        shell::report_unhandled_error("no way back", false);
      },
      ::testing::ExitedWithCode(1), "An urecoverable error occured. VX Varnix will now quit. \nPlease consult your tutor.");
}

// Last: the debug root cannot be switched back within a process.
TEST_F(StartupTest, TheDebugRootReplacesTheServerRoot) {
  model::set_server_address("127.0.0.1", 8123);
  StartOptions o = offline();
  o.debug_root_p = true;
  ASSERT_TRUE(shell::main(o).completed);
  EXPECT_EQ(model::remote_sync_path(model::Path::relative("minimal-version.txt")).namestring(),
            "http://127.0.0.1:8123/varnix-debug/minimal-version.txt");
  embedded::CallResult r = embedded::eval_text("*remote-root*", "MODEL");
  EXPECT_EQ(r.value().to_utf8(), "http://127.0.0.1:8123/varnix-debug/");
}

}  // namespace
