#include "net/network.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>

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

namespace {

std::string without_final_stop(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

std::mutex reported_mutex;
std::set<std::string> reported_texts;

}  // namespace

std::string server_reply_fault_text(const shell::Path& path, const std::exception& error) {
  if (const auto* status = dynamic_cast<const utils::HttpErrorCondition*>(&error))
    return "The course server answered " + std::to_string(status->status_code()) + " " + status->status_text() +
           " for " + path.url_path() + "; the local copy is used. ";
  return "The course server's reply for " + path.url_path() + " is not usable (" + without_final_stop(error.what()) +
         "); the local copy is used. ";
}

void report_server_reply_fault(const shell::Path& path, const std::exception& error) {
  const std::string text = server_reply_fault_text(path, error);
  {
    std::lock_guard<std::mutex> lock(reported_mutex);
    if (!reported_texts.insert(text).second) return;  // a course loaded again says it once
  }
  utils::log_error_to_file_noexcept(text + "\n" + error.what());
  signal_user_warning(text);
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
    switch_network_off(e);  // a program that cannot tell whether it is new enough stays offline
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
  const shell::Path marker = shell::Path::relative("minimal-version.txt").merged_onto(shell::remote_sync_path());
  return network_check(
      [program_version, &marker] {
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
