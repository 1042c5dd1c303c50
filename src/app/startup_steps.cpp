#include "app/startup_steps.h"

#include "net/course_sync.h"
#include "net/network.h"
#include "shell/error_log.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace app {

void plug_startup_steps() {
  // [Log, warnings] the error log and the start-up warning list.
  shell::install_error_log_startup_plugins();
  shell::StartupPlugins& p = shell::startup_plugins();
  // [Network] the minimal-version check against the server.
  p.check_app_version = [] { return model::check_app_version(model::program_version()); };
  // [Mirrors] "patches/" (patch files only) and the server root but courses, with spare deletion.
  p.sync_patches = [] { model::sync_patches(); };
  p.sync_root = [] { model::sync_root(); };
  // Still to come here: the patch machinery, the current course, the main window.
}

bool targ_sync_root_does_not_exist_handler(const model::TargSyncRootDoesNotExist& condition) {
  std::string text = kUserDirectoryNotFoundWarning;
  std::string where = "\"" + model::dir_butlast(condition.pathname()).namestring() + "\"";
  model::user_warn(text.replace(text.find("~s"), 2, where));
  return true;
}

}  // namespace app
