#include "app/startup_steps.h"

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
  // Still to come here: the patch machinery and its mirror, the root mirror behind a progress
  // dialog, the current course, the main window.
}

}  // namespace app
