#pragma once
// The start-up: from process start to the displayed main window, in a fixed order of phases, and
// the program-wide handler of unhandled errors. Later layers plug their steps into
// startup_plugins(); a step left empty is skipped (and still recorded in the start-up trace).

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/start_options.h"

namespace shell {

// *USE-NETWORK*: true at process start; once false it stays false until the program ends
// (the network layer's switch turns it off; the start-up sets it from its option).
bool use_network();
void set_use_network(bool on);
// Turns *USE-NETWORK* off; true for the one caller that found it on (so one warning is given).
bool switch_use_network_off();
bool use_development_patches();    // *USE-DEVELOPMENT-PATCHES*
bool use_development_libraries();  // *USE-DEVELOPMENT-LIBRARIES*
// PROGRAM-VERSION: the base internal version, raised by each patch loaded (shell/patches.cpp).
int program_version();

}  // namespace shell

namespace shell {

// The user warnings raised while the program starts, the most recent first.
class StartupWarnings {
 public:
  void add(const std::string& text) { list_.push_front(text); }
  const std::deque<std::string>& list() const { return list_; }
  bool empty() const { return list_.empty(); }

 private:
  std::deque<std::string> list_;
};

// Thrown by a step to abandon the start-up (the ABORT of a start-up progress dialog).
class StartupAbandoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The places where later parts plug into the start-up. Each runs on the starting thread.
struct StartupPlugins {
  // Installs the user-warning channel's handler for the duration of the returned guard
  // (utils::UserWarningHandler once the channel exists).
  std::function<std::shared_ptr<void>(std::function<void(const std::string&)> collect)> collect_user_warnings;
  // Error log: LOG-INIT in "error-log/" with the program name and version.
  std::function<void(const std::string& program_name_and_version)> log_init;
  std::function<void(const std::string& text)> log_error;  // LOG-ERROR-TO-FILE
  std::function<void()> init_patches;                      // INIT-PATCHES
  std::function<bool()> check_app_version;                 // CHECK-APP-VERSION (false while offline)
  std::function<void()> sync_patches;                      // mirror of "patches/"
  std::function<void()> compile_development_patches;       // COMPILE-DEVELOPMENT-PATCHES
  std::function<void()> load_patches;                      // LOAD-PATCHES
  std::function<void()> reset_course_plists;               // *COURSE-PLISTS* := new table
  std::function<void()> sync_root;                         // mirror of the server root
  std::function<void(const StartOptions&)> make_new_course;  // MAKE-NEW-COURSE (current course)
  // IDE-INTERFACE-INIT: builds and shows the main window with the start-up warnings.
  std::function<void(const StartOptions&, const StartupWarnings&)> ide_interface_init;
  std::function<void()> shutdown;  // after the last window closed
};
StartupPlugins& startup_plugins();

// The phases entered so far, in order (for tests and the placeholder window).
const std::vector<std::string>& startup_trace();
void clear_startup_trace();

// "VX-VARNIX PR unknown (startup)" before the patches are loaded, "VX-VARNIX PR ~a" after.
std::string program_name_and_version(bool version_known);

struct StartupResult {
  bool completed = false;   // false: the start-up was abandoned, no main window
  StartupWarnings warnings;
  std::string error;        // why it was abandoned
};

// MAIN. Installs the unhandled-error handler (when the option says so), collects user warnings,
// runs INIT and then IDE-INTERFACE-INIT.
StartupResult main(const StartOptions& options);
// INIT (IDE layer): MODEL::INIT, then MAKE-NEW-COURSE.
void init(const StartOptions& options);
// MODEL::INIT: the phases up to the loaded patches, then INIT-WITH-PATCHES through its Lisp name.
void model_init(const StartOptions& options);
// Runs one named step of INIT-WITH-PATCHES (what MODEL::%STARTUP-STEP calls).
void run_startup_step(const std::string& name);
// Shutdown after the main window closed.
void shutdown();

// IDE-DEBUGGER-HOOK for an error that nothing handled: logged, reported in a message box, and the
// current command abandoned (recoverable); an unrecoverable one ends the program at once.
void report_unhandled_error(const std::string& text, bool recoverable);
// The message box part of it alone (for a condition that Lisp has logged with its backtrace).
void show_unhandled_error(bool recoverable);
inline constexpr const char* kUnknownErrorMessage = "An unknown error occured. Please send a bug report.";
inline constexpr const char* kUnrecoverableErrorMessage =
    "An urecoverable error occured. VX Varnix will now quit. \nPlease consult your tutor.";
// Installs (or removes) MODEL::IDE-DEBUGGER-HOOK as Lisp's program-wide debugger hook.
void set_debugger_hook(bool on);
bool debugger_hook_installed();

// How message boxes are shown: the windows install message boxes on the GUI thread, the terminal
// and the tests their own. Without one a message goes to standard error.
enum class MessageKind { Warning, Error };
using MessagePresenter = std::function<void(MessageKind, const std::string& text)>;
void set_message_presenter(MessagePresenter presenter);
void show_message(MessageKind kind, const std::string& text);

}  // namespace shell
