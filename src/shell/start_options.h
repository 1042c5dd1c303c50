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
  bool exit_when_lisp_ready = false;  // --exit-when-lisp-ready: for the start-up benchmark
  bool help = false;
};

struct ParsedOptions {
  StartOptions options;
  std::vector<std::string> errors;  // one line per unknown or malformed option
};

ParsedOptions parse_start_options(const std::vector<std::string>& args);
std::string start_options_usage();

}  // namespace shell
