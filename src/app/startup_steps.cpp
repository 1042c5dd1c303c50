#include "app/startup_steps.h"

#include <QMessageBox>
#include <QString>
#include <deque>
#include <memory>
#include <string>

#include "ide/embedded_listener_backend.h"
#include "ide/ide_interface.h"
#include "language/embedded/boundary.h"
#include "net/course_sync.h"
#include "net/network.h"
#include "shell/error_log.h"
#include "shell/preferences_accessors.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace app {
namespace {

// Runs a Lisp operation behind a progress dialog with the error log as its handler hook. An error
// has been logged on the worker; it is reported like any unhandled error, and both it and an Abort
// abandon the start-up (no main window is opened).
void run_with_progress(const char* message, const char* package, const char* function) {
  embedded::Value options = embedded::make_list(
      {embedded::keyword("MESSAGE"), embedded::make_string(message), embedded::keyword("HANDLER-HOOK"),
       embedded::symbol("UTILS", "LOG-ERROR-TO-FILE")});
  embedded::CallResult r =
      embedded::call("PROGRESS", "CALL-WITH-PROGRESS", {options, embedded::symbol(package, function)});
  if (r.status == embedded::CallResult::Status::Aborted) throw shell::StartupAbandoned("aborted");
  if (r.status == embedded::CallResult::Status::Error) {
    shell::show_unhandled_error(true);
    throw shell::StartupAbandoned(r.message);
  }
}

// The main window and what it evaluates with; they live until the program ends.
std::unique_ptr<ide::ListenerBackend> listener_backend;
std::unique_ptr<ide::IdeInterface> main_window;

// IDE-INTERFACE-INIT: the main window, then each start-up warning in a message box of its own,
// the most recent first, once the window is on screen.
void ide_interface_init(const shell::StartOptions&, const shell::StartupWarnings& warnings) {
  // Until the course evaluator is plugged in, the listener evaluates Lisp in CL-USER.
  listener_backend = std::make_unique<ide::EmbeddedListenerBackend>("CL-USER", "CL-USER");
  utils::LispData name = prefs::course_name();
  utils::LispData lecture = prefs::current_lecture();
  ide::CourseSummary course{QString::fromStdString(name.is_string() ? name.text() : "VX1"),
                            lecture.is_integer() ? static_cast<int>(lecture.integer_value()) : 1, {}};
  main_window = std::make_unique<ide::IdeInterface>(*listener_backend, course);
  std::deque<std::string> pending = warnings.list();
  QObject::connect(main_window.get(), &ide::IdeInterface::interface_shown, main_window.get(), [pending] {
    for (const std::string& w : pending) shell::show_message(shell::MessageKind::Warning, w);
  });
  main_window->show();
}

}  // namespace

void plug_startup_steps() {
  // [Log, warnings] the error log and the start-up warning list.
  shell::install_error_log_startup_plugins();
  shell::StartupPlugins& p = shell::startup_plugins();
  // [Network] the minimal-version check against the server.
  p.check_app_version = [] { return model::check_app_version(model::program_version()); };
  // [Patches] "patches/" mirrored (only patch files, spare ones deleted); loading patches comes later.
  p.sync_patches = [] { model::sync_patches(); };
  // [Root mirror] everything but courses/, minimal-version.txt and patches/, behind a progress dialog.
  p.sync_root = [] { run_with_progress("Downloading new files and initializing…", "MODEL", "SYNC-ROOT-RUN"); };
  // [Main window]
  p.ide_interface_init = ide_interface_init;
  p.shutdown = [] {
    main_window.reset();
    listener_backend.reset();
  };
  // [Course] a fresh property-list cache, then the current course of the preferences, made behind
  // its own progress dialog ("Initializing Course…"). An error there has been logged by the run;
  // like the other runs' errors it is reported and abandons the start-up.
  p.reset_course_plists = [] {
    embedded::CallResult r = embedded::eval_text("(progn (clrhash *course-plists*) t)", "MODEL");
    if (!r.ok()) throw embedded::LispError(r);
  };
  p.make_new_course = [](const shell::StartOptions&) {
    embedded::CallResult r = embedded::call("MODEL", "MAKE-NEW-COURSE");
    if (r.status == embedded::CallResult::Status::Aborted) throw shell::StartupAbandoned("aborted");
    if (r.status == embedded::CallResult::Status::Error) {
      shell::show_unhandled_error(true);
      throw shell::StartupAbandoned(r.message);
    }
  };
}

bool targ_sync_root_does_not_exist_handler(const model::TargSyncRootDoesNotExist& condition) {
  std::string text = kUserDirectoryNotFoundWarning;
  std::string where = "\"" + model::dir_butlast(condition.pathname()).namestring() + "\"";
  model::user_warn(text.replace(text.find("~s"), 2, where));
  return true;
}

}  // namespace app
