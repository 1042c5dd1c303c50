/*
 * Chooses the course server's address at start: a host from the start options wins, then the
 * preference, then the build's defaults.
 */
#include "shell/course_server.h"

#include "shell/build_settings.h"
#include "shell/paths.h"
#include "shell/preferences_accessors.h"
#include "shell/user_warning.h"

namespace shell {

void use_course_server(const StartOptions& options) {
  std::string host = build::kServerHost;
  int port = build::kServerPort;
  if (options.server_host) {
    host = *options.server_host;
    // The port option counts only together with a host option.
    port = options.server_port.value_or(port);
  } else if (prefs::LispData preferred = prefs::course_server(); !preferred.is_nil()) {
    std::optional<ServerAddress> address;
    if (preferred.is_string()) address = parse_server_address(preferred.text());
    if (address) {
      host = address->host;
      port = address->port.value_or(port);
    } else {
      // Host and port still hold the build's values here, so the warning names the address really
      // used.
      utils::user_warn("The course server " + (preferred.is_string() ? "\"" + preferred.text() + "\"" : std::string("setting")) +
                       " of the preferences is no HOST[:PORT]; the program uses " + host + ":" + std::to_string(port) + ". ");
    }
  }
  shell::set_server_address(host, port);
}

}  // namespace shell
