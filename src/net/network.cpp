#include "net/network.h"

#include <cctype>
#include <cstdio>

#include "shell/error_log.h"
#include "shell/paths.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace net {

// *USE-NETWORK* itself belongs to the shell (shell/startup.h), which sets it from the start option.
bool network_used_p() { return shell::use_network(); }

void set_use_network_at_start(bool use) { shell::set_use_network(use); }

void log_network_line(const std::string& line) {
  // Names in these lines come from the server: control characters are shown, not sent.
  std::string safe;
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      safe += hex;
    } else {
      safe += static_cast<char>(c);
    }
  }
  // Standard error until the error log of the shell takes these lines.
  std::fprintf(stderr, "varnix: %s\n", safe.c_str());
}

void signal_user_warning(const std::string& text) { utils::user_warn(text); }

void warn_network_not_used(const std::exception&) { signal_user_warning(kNetworkNotUsedWarning); }

void switch_network_off(const std::exception& error) {
  // With the backtrace of the thread that met the failure, as every other logged error.
  utils::log_unhandled_error_noexcept(error.what());
  // Only the caller that turned the switch warns, so concurrent failures give one warning.
  if (shell::switch_use_network_off()) warn_network_not_used(error);
}

bool network_check(const std::function<bool()>& test, const std::string& error_text) {
  if (!network_used_p()) return false;
  bool ok = false;
  try {
    ok = test();
  } catch (const utils::SocketError& e) {
    switch_network_off(e);
    return false;
  } catch (const utils::HttpError& e) {
    switch_network_off(e);
    return false;
  } catch (const utils::HttpErrorCondition& e) {
    switch_network_off(e);
    return false;
  }
  if (!ok) {
    shell::set_use_network(false);
    if (!error_text.empty()) signal_user_warning(error_text);
    return false;
  }
  return true;
}

bool check_app_version(int program_version) {
  return network_check(
      [program_version] {
        shell::Path marker = shell::Path::relative("minimal-version.txt").merged_onto(shell::remote_sync_path());
        std::string text = utils::url_read_string(marker);
        std::size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        long long minimal = 0;
        std::size_t digits = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digits < 18)
          minimal = minimal * 10 + (text[i++] - '0');
        bool ends = i == text.size() || std::isspace(static_cast<unsigned char>(text[i]));
        if (i == digits || !ends)
          throw utils::HttpError("The minimal version " + utils::quote_s(text.substr(start, 40)) + " is not a number. ");
        if (text[start] == '-') minimal = -minimal;
        return program_version >= minimal;
      },
      kOldVersionWarning);
}

}  // namespace net
