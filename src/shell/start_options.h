#pragma once
// The start options of MAIN, given on the command line.
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct StartOptions {
  std::optional<bool> use_network_p;  // --no-network gives false; absent keeps *USE-NETWORK*
  bool development_patches_p = false;
  bool development_libraries_p = false;
  bool debug_root_p = false;
  bool load_shortcuts_p = true;     // --no-load-shortcuts / --load-shortcuts
  bool set_debugger_hook_p = true;  // --no-debugger-hook
  std::optional<std::string> server_host;  // --server HOST[:PORT]
  std::optional<int> server_port;
  // --trust-library-key HEX (repeatable): Ed25519 public keys trusted for course libraries in this run.
  std::vector<std::string> trusted_library_keys;
  // --trust-patch-key HEX (repeatable): Ed25519 public keys trusted for program patches in this run.
  std::vector<std::string> trusted_patch_keys;
  // --library-sources DIR: development libraries, the sources of course NAME in DIR/NAME/.
  std::optional<std::string> library_sources;
  // --patch-sources DIR: the development patch sources (default: ../Patches/ of the source tree).
  std::optional<std::string> patch_sources;
  bool exit_when_lisp_ready = false;  // --exit-when-lisp-ready: for the start-up benchmark
  // A scripted session (tests, benchmarks, demonstrations): once the main window is shown and the
  // course loaded, each --listener-input TEXT (repeatable) is typed into the listener as key events
  // followed by Return, each evaluation finishing before the next is typed; --quit-after-input
  // then closes the main window normally; --print-listener writes the listener's whole text to
  // standard output when the main window closes.
  std::vector<std::string> listener_inputs;
  bool quit_after_input = false;
  bool print_listener = false;
  // True when the session runs by itself: start-up warnings then go to standard error instead of
  // message boxes that would wait for a click.
  bool scripted_p() const { return !listener_inputs.empty() || quit_after_input; }
  bool help = false;
};

struct ParsedOptions {
  StartOptions options;
  std::vector<std::string> errors;  // one line per unknown or malformed option
};

ParsedOptions parse_start_options(const std::vector<std::string>& args);
// "HOST[:PORT]" as --server takes it; none when the text is no such address.
struct ServerAddress {
  std::string host;
  std::optional<int> port;
};
std::optional<ServerAddress> parse_server_address(const std::string& text);
// True for the start options followed by a value ("--server HOST", "--trust-patch-key HEX", ...):
// a front end that passes start options on (the class check to its children) takes the value too.
bool start_option_takes_value(const std::string& option);
std::string start_options_usage();

}  // namespace shell
