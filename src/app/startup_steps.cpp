#include "app/startup_steps.h"

#include "language/embedded/boundary.h"
#include "net/network.h"
#include "shell/error_log.h"
#include "shell/startup.h"

namespace app {

void plug_startup_steps() {
  // [Log, warnings] the error log and the start-up warning list.
  shell::install_error_log_startup_plugins();
  shell::StartupPlugins& p = shell::startup_plugins();
  // [Network] the start option and the minimal-version check against the server.
  p.set_use_network = model::set_use_network_at_start;
  p.check_app_version = [] { return model::check_app_version(model::program_version()); };
  // [Course] a fresh property-list cache, then the current course of the preferences.
  p.reset_course_plists = [] {
    embedded::CallResult r = embedded::eval_text("(progn (clrhash *course-plists*) t)", "MODEL");
    if (!r.ok()) throw embedded::LispError(r);
  };
  p.make_new_course = [](const shell::StartOptions&) { embedded::call_or_throw("MODEL", "MAKE-NEW-COURSE"); };
  // Still to come here: the patch machinery and its mirror, the root mirror behind a progress
  // dialog, the main window.
}

}  // namespace app
