#pragma once
// The network switch: the program runs online until the first network failure (or a failed check)
// and offline from then on until it ends. Every access to the course server passes through it.
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "net/http.h"

namespace net {

// *USE-NETWORK* / NETWORK-USED-P.
bool network_used_p();
// Start-up only (the :USE-NETWORK-P option): sets the state before any run. Everything else turns
// the network off through the switch below and never on again.
void set_use_network_at_start(bool use);

// The offline warning's text, character for character.
inline constexpr const char* kNetworkNotUsedWarning = "Network error. Switching to Offline. ";

// WARN-NETWORK-NOT-USED: signals the user warning NETWORK-NOT-USED-WARNING.
void warn_network_not_used(const std::exception& error);
// What the switch does at a socket error or a reply that is not what the course server sends:
// log it, go offline, warn (once, by whoever switched).
void switch_network_off(const std::exception& error);

// An HTTP error status, a redirect or a reply that is not what the course server sends, for one
// path: the server is there but misconfigured. Logged and told to the student once per path and
// reply ("The course server answered 404 Not Found for /varnix/.../src/; the local copy is used. ");
// the network stays on for everything else.
void report_server_reply_fault(const shell::Path& path, const std::exception& error);
std::string server_reply_fault_text(const shell::Path& path, const std::exception& error);

// WITH-NETWORK: runs `body` while the network is used; empty while offline or after a socket error
// inside the body (the run goes on offline with the local copy). A reply fault that reaches it
// (HttpError, HttpErrorCondition) ends the body, is reported and leaves the network on.
template <class Body>
auto with_network(Body&& body) -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<Body>>, bool,
                                                                   std::invoke_result_t<Body>>> {
  if (!network_used_p()) return std::nullopt;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      body();
      return true;
    } else {
      return body();
    }
  } catch (const utils::SocketError& e) {
    switch_network_off(e);
    return std::nullopt;
  }
}

// NETWORK-CHECK: false while offline; on a socket error as WITH-NETWORK; when the test answers
// false the network goes off and the user warning `error_text` is signalled. A reply that is not
// what the course server sends goes offline as well: the program cannot tell whether it is new
// enough for the server's files.
bool network_check(const std::function<bool()>& test = [] { return true; }, const std::string& error_text = "");

// CHECK-APP-VERSION: reads the number in "minimal-version.txt" at the server root and answers
// whether `program_version` is at least that.
inline constexpr const char* kOldVersionWarning = "Old version of program. Newest files not downloaded. ";
bool check_app_version(int program_version);

// A line about the mirror's work (a skipped name, a refused path) on standard error, with control
// characters from the server shown escaped.
void log_network_line(const std::string& line);
// The user-warning channel of the shell (utils::user_warn).
void signal_user_warning(const std::string& text);

}  // namespace net
