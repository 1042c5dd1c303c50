/*
 * Turns the command line into a StartOptions value plus a list of error lines, without acting on
 * either. The parser walks the arguments once, left to right, and keeps going after a bad one, so
 * a single run can report several mistakes. Server addresses go through a separate checker that
 * can be called on its own and touches no options. A lookup tells other front ends which options
 * use up the following argument, and the help text is one fixed string. No state is kept between
 * calls.
 */
#include "shell/start_options.h"

#include <cctype>
#include <charconv>

namespace shell {
namespace {

// The options are written only after the whole address has passed, so a rejected text leaves host
// and port as they were.
bool parse_server(const std::string& text, StartOptions& o) {
  std::optional<ServerAddress> address = parse_server_address(text);
  if (!address) return false;
  o.server_host = address->host;
  if (address->port) o.server_port = address->port;
  return true;
}

}  // namespace

std::optional<ServerAddress> parse_server_address(const std::string& text) {
  // Starts with the whole text as host and no port, which is already the answer when there is no
  // colon.
  ServerAddress address{text, std::nullopt};
  // Splits at the last colon: "a:b:80" gives host "a:b" and port 80, and the character check below
  // then refuses the host for its colon.
  auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    address.host = text.substr(0, colon);
    std::string port = text.substr(colon + 1);
    int value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The port must be used up to its last character: "80x" stops early, "host:" has no digits,
    // and a number too big for int sets ec. "-1" does parse, so the range check is what refuses
    // it.
    if (ec != std::errc() || p != port.data() + port.size() || value <= 0 || value > 65535) return std::nullopt;
    address.port = value;
  }
  if (address.host.empty()) return std::nullopt;
  // The cast is needed because isalnum is undefined for negative char values, which bytes above
  // 127 can be.
  for (char c : address.host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return std::nullopt;
  return address;
}

// Matches the exact option only, so "--server=HOST" gives false: its value sits in the same
// argument. Keep the list in step with the branches of parse_start_options that read args[++i].
bool start_option_takes_value(const std::string& option) {
  static const char* const with_value[] = {"--listener-input", "--trust-library-key", "--trust-patch-key",
                                           "--library-sources", "--patch-sources", "--server"};
  for (const char* o : with_value)
    if (option == o) return true;
  return false;
}

ParsedOptions parse_start_options(const std::vector<std::string>& args) {
  ParsedOptions r;
  StartOptions& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-network") o.use_network_p = false;
    else if (a == "--network") o.use_network_p = true;
    else if (a == "--development-patches") o.development_patches_p = true;
    else if (a == "--development-libraries") o.development_libraries_p = true;
    else if (a == "--debug-root") o.debug_root_p = true;
    else if (a == "--load-shortcuts") o.load_shortcuts_p = true;
    else if (a == "--no-load-shortcuts") o.load_shortcuts_p = false;
    else if (a == "--no-debugger-hook") o.set_debugger_hook_p = false;
    else if (a == "--exit-when-lisp-ready") o.exit_when_lisp_ready = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--quit-after-input") o.quit_after_input = true;
    else if (a == "--print-listener") o.print_listener = true;
    else if (a == "--listener-input") {
      // With three arguments and the option at i = 2, 3 >= 3 reports the missing text. Otherwise
      // ++i steps onto the value, so the loop does not read it as an option, even if it starts
      // with "-".
      if (i + 1 >= args.size()) r.errors.push_back("--listener-input needs a text.");
      else o.listener_inputs.push_back(args[++i]);
    }
    else if (a == "--trust-library-key") {
      if (i + 1 >= args.size()) r.errors.push_back("--trust-library-key needs a public key.");
      else o.trusted_library_keys.push_back(args[++i]);
    }
    else if (a == "--trust-patch-key") {
      if (i + 1 >= args.size()) r.errors.push_back("--trust-patch-key needs a public key.");
      else o.trusted_patch_keys.push_back(args[++i]);
    }
    else if (a == "--library-sources") {
      // A single value rather than a list: when the option is repeated, the last directory wins.
      if (i + 1 >= args.size()) r.errors.push_back("--library-sources needs a directory.");
      else o.library_sources = args[++i];
    }
    else if (a == "--patch-sources") {
      if (i + 1 >= args.size()) r.errors.push_back("--patch-sources needs a directory.");
      else o.patch_sources = args[++i];
    }
    else if (a == "--server" || a.rfind("--server=", 0) == 0) {
      std::string value;
      if (a == "--server") {
        if (i + 1 >= args.size()) {
          r.errors.push_back("--server needs HOST[:PORT].");
          // Skips the address check, which would add a second error for the empty value.
          continue;
        }
        value = args[++i];
      } else {
        // 9 is the length of "--server=". With nothing after it the value is empty and is refused
        // for its empty host.
        value = a.substr(9);
      }
      if (!parse_server(value, o)) r.errors.push_back("Not a server address: " + value);
    } else if (a.rfind("-", 0) == 0) {
      // Qt's own options (-platform, -style...) are taken by QApplication before us.
      r.errors.push_back("Unknown option: " + a);
    }
  }
  return r;
}

// The text is written by hand, apart from the parser, so a new option needs its own line here.
std::string start_options_usage() {
  return "Usage: varnix [options]\n"
         "  --no-network             work offline on the last mirrored copy\n"
         "  --development-patches    compile and load patches from the development folder\n"
         "  --patch-sources DIR      the development patch sources (default: ../Patches/ of the sources)\n"
         "  --development-libraries  take course libraries from the development folder\n"
         "  --library-sources DIR    the development folder: the library sources of course NAME in DIR/NAME/\n"
         "  --debug-root             use the server's debug root \"varnix-debug\"\n"
         "  --load-shortcuts         load keyboard shortcut files (the default)\n"
         "  --no-load-shortcuts      do not load keyboard shortcut files\n"
         "  --no-debugger-hook       do not install the unhandled-error handler\n"
         "  --server HOST[:PORT]     the course server (default: the preference \"MODEL/Course/Server\",\n"
         "                           else the build setting)\n"
         "  --trust-library-key HEX  trust this Ed25519 public key for course libraries in this run\n"
         "  --trust-patch-key HEX    trust this Ed25519 public key for program patches in this run\n"
         "  --listener-input TEXT    once the window is shown, type TEXT and Return into the listener\n"
         "                           (repeatable; each evaluation finishes before the next input)\n"
         "  --quit-after-input       close the main window once every listener input is evaluated\n"
         "  --print-listener         write the listener's text to standard output when the window closes\n"
         "  --exit-when-lisp-ready   end as soon as the Lisp system is ready (start-up benchmark)\n"
         "  --help                   show this text\n"
         "  --version                show the version\n"
         "A scripted session (--listener-input, --quit-after-input) shows start-up warnings on standard\n"
         "error instead of in message boxes.\n";
}

}  // namespace shell
