#include "shell/startup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "embedded/boundary.h"
#include "embedded/runtime.h"
#include "shell/build_settings.h"
#include "shell/paths.h"
#include "shell/patches.h"
#include "shell/preferences.h"
#include "shell/user_warning.h"

namespace shell {
namespace {
std::atomic<bool> network{true};
std::atomic<bool> development_patches{false};
std::atomic<bool> development_libraries{false};
}  // namespace

bool use_network() { return network.load(); }
void set_use_network(bool on) { network.store(on); }
bool switch_use_network_off() { return network.exchange(false); }
bool use_development_patches() { return development_patches.load(); }
bool use_development_libraries() { return development_libraries.load(); }

}  // namespace shell

namespace shell {
namespace {

std::mutex trace_mutex;
std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}

void enter(const std::string& phase) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  trace().push_back(phase);
}

// Runs a plugged-in step (when there is one) as a named phase.
template <class F, class... Args>
void phase(const std::string& name, const F& step, Args&&... args) {
  enter(name);
  if (step) step(std::forward<Args>(args)...);
}

std::mutex presenter_mutex;
MessagePresenter& presenter() {
  static MessagePresenter p;
  return p;
}

// Without a presenter (a program without windows) a message goes to standard error.
void print_message(const std::string& text) { std::fprintf(stderr, "varnix: %s\n", text.c_str()); }

bool hook_installed = false;

}  // namespace

StartupPlugins& startup_plugins() {
  static StartupPlugins plugins;
  return plugins;
}


const std::vector<std::string>& startup_trace() { return trace(); }

void clear_startup_trace() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  trace().clear();
}

std::string program_name_and_version(bool version_known) {
  return version_known ? "VX-VARNIX PR " + std::to_string(shell::program_version()) : "VX-VARNIX PR unknown (startup)";
}

void model_init(const StartOptions& options) {
  StartupPlugins& p = startup_plugins();
  if (options.debug_root_p) {
    enter("debug-root");
    shell::use_debug_remote_root();
  }
  if (options.use_network_p) {
    enter("use-network");
    shell::set_use_network(*options.use_network_p);
  }
  shell::development_patches.store(options.development_patches_p);
  // Keys given with --trust-patch-key count for this run's patches.
  for (const std::string& key : options.trusted_patch_keys)
    if (!add_trusted_patch_key(key)) utils::user_warn("Not a public key (64 hex digits): " + key);
  set_development_patch_sources(options.patch_sources);
  shell::development_libraries.store(options.development_libraries_p);

  // [Error log] LOG-INIT with the placeholder version.
  phase("log-init", p.log_init, program_name_and_version(false));
  // [Patches] INIT-PATCHES.
  phase("init-patches", p.init_patches);
  // [Version check] CHECK-APP-VERSION: offline it answers false without asking anybody.
  phase("check-app-version", p.check_app_version);
  // [Patch mirror] "patches/" from the server.
  phase("sync-patches", p.sync_patches);
  if (shell::use_development_patches()) phase("compile-development-patches", p.compile_development_patches);
  phase("load-patches", p.load_patches);

  // Through its Lisp name, so that a loaded patch can replace everything that follows.
  enter("init-with-patches");
  embedded::CallResult r = embedded::call("MODEL", "INIT-WITH-PATCHES");
  if (r.status == embedded::CallResult::Status::Aborted) throw StartupAbandoned(r.message);
  if (!r.ok()) throw embedded::LispError(r);
}

void run_startup_step(const std::string& name) {
  StartupPlugins& p = startup_plugins();
  if (name == "log-reopen") {
    // [Error log] reopened with the real version.
    phase(name, p.log_init, program_name_and_version(true));
  } else if (name == "course-plists") {
    // [Course] *COURSE-PLISTS* becomes a new, empty table.
    phase(name, p.reset_course_plists);
  } else if (name == "preferences") {
    enter(name);
    shell::init_preferences();
    if (auto refused = shell::user_path_preference_refused()) utils::user_warn(*refused);
    embedded::call_or_throw("MODEL", "NOTE-DEFPREF-OLD-PATHS-MIGRATED");
  } else if (name == "sync-root") {
    // [Root mirror] the server root behind a progress dialog.
    phase(name, p.sync_root);
  } else {
    throw std::invalid_argument("Unknown start-up step \"" + name + "\". ");
  }
}

void init(const StartOptions& options) {
  model_init(options);
  // [Course] MAKE-NEW-COURSE with the year, name and lecture of the preferences.
  phase("make-new-course", startup_plugins().make_new_course, options);
}

StartupResult main(const StartOptions& options) {
  StartupPlugins& p = startup_plugins();
  StartupResult result;
  enter("debugger-hook");
  set_debugger_hook(options.set_debugger_hook_p);
  auto collect = [&result](const std::string& text) { result.warnings.add(text); };
  try {
    enter("init");
    std::shared_ptr<void> handler = p.collect_user_warnings ? p.collect_user_warnings(collect) : nullptr;
    init(options);
  } catch (const StartupAbandoned& e) {
    result.error = e.what();
    return result;
  } catch (const std::exception& e) {
    // Nothing handles an error before the main window exists: report it, abandon the start-up.
    report_unhandled_error(e.what(), true);
    result.error = e.what();
    return result;
  }
  try {
    // [Main window] IDE-INTERFACE-INIT, with its own handler on the same warning list.
    std::shared_ptr<void> handler = p.collect_user_warnings ? p.collect_user_warnings(collect) : nullptr;
    phase("ide-interface-init", p.ide_interface_init, options, result.warnings);
  } catch (const std::exception& e) {
    report_unhandled_error(e.what(), true);
    result.error = e.what();
    return result;
  }
  result.completed = true;
  return result;
}

void shutdown() {
  enter("shutdown");
  if (startup_plugins().shutdown) startup_plugins().shutdown();
}

void report_unhandled_error(const std::string& text, bool recoverable) {
  try {
    if (startup_plugins().log_error) startup_plugins().log_error(text);
    else std::fprintf(stderr, "varnix: unhandled error: %s\n", text.c_str());
  } catch (...) {
    std::fprintf(stderr, "varnix: unhandled error: %s\n", text.c_str());
  }
  show_unhandled_error(recoverable);
}

void show_unhandled_error(bool recoverable) {
  try {
    show_message(MessageKind::Error, recoverable ? kUnknownErrorMessage : kUnrecoverableErrorMessage);
  } catch (...) {
  }
  if (!recoverable) std::_Exit(1);
}

void set_debugger_hook(bool on) {
  embedded::call_or_throw("MODEL", "USE-IDE-DEBUGGER-HOOK", {embedded::make_bool(on)});
  hook_installed = on;
}

bool debugger_hook_installed() { return hook_installed; }

void set_message_presenter(MessagePresenter p) {
  std::lock_guard<std::mutex> lock(presenter_mutex);
  presenter() = std::move(p);
}

void show_message(MessageKind kind, const std::string& text) {
  MessagePresenter p;
  {
    std::lock_guard<std::mutex> lock(presenter_mutex);
    p = presenter();
  }
  if (p) p(kind, text);
  else print_message(text);
}

}  // namespace shell
