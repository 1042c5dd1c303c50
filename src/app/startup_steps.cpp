#include "app/startup_steps.h"

#include "net/course_sync.h"
#include "net/network.h"
#include "shell/startup.h"

namespace app {

void plug_startup_steps() {
  shell::StartupPlugins& p = shell::startup_plugins();
  // [Network] the start option and the minimal-version check against the server.
  p.set_use_network = model::set_use_network_at_start;
  p.check_app_version = [] { return model::check_app_version(model::program_version()); };
  // [Mirrors] "patches/" (patch files only) and the server root but courses, with spare deletion.
  p.sync_patches = [] { model::sync_patches(); };
  p.sync_root = [] { model::sync_root(); };
  // Still to come here: the patch machinery, the current course, the main window.
}

}  // namespace app
