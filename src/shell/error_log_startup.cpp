// The start-up's error-log and warning steps (shell/startup.h) filled with the real services.
#include <memory>
#include <string>

#include "embedded/boundary.h"
#include "shell/error_log.h"
#include "shell/paths.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace shell {

void install_error_log_startup_plugins() {
  StartupPlugins& p = startup_plugins();
  p.log_init = [](const std::string& name_and_version) {
    // Through Lisp, so that the Lisp-visible settings and the writer agree.
    embedded::call_or_throw("UTILS", "LOG-INIT",
                            {embedded::make_string(utils::default_log_directory().string()),
                             embedded::make_string("vx-varnix-error-log-"), embedded::make_string("log"),
                             embedded::make_integer(5), embedded::make_string(name_and_version)});
  };
  // Called inside the handler of the failing thread: its Lisp frames are still there.
  p.log_error = [](const std::string& text) { utils::log_unhandled_error_noexcept(text); };
  p.collect_user_warnings = [](std::function<void(const std::string&)> collect) -> std::shared_ptr<void> {
    return std::make_shared<utils::UserWarningHandler>(std::move(collect));
  };
}

}  // namespace shell
