/*
 * Keeps logged errors as numbered files in one directory and finds, trims and reads them back by
 * name. No counter is stored: the next number comes from a fresh directory listing, so several
 * programs can share the directory. The settings are shared between threads behind a mutex, and
 * the functions work on a copy from log_settings(), so no file work happens under the lock.
 * Writing goes from the noexcept wrappers to log_error_to_file, which prepares the entry, trims
 * old files and claims a number, trying again when another writer took it first.
 */
#include "shell/error_log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>

#include "embedded/boundary.h"
#include "shell/paths.h"

namespace fs = std::filesystem;

namespace utils {
namespace {

// Guards current_settings. It is not recursive, so code holding it must not call log_settings() or
// a function that uses it, such as log_file_num.
std::mutex settings_mutex;
// Empty until log_init or the first log_settings() call fills it, which lets an error be logged
// before the start-up has set anything.
std::optional<LogSettings> current_settings;

LogSettings defaults() {
  LogSettings s;
  s.dir = default_log_directory();
  s.name_prefix = "vx-varnix-error-log-";
  s.type = "log";
  s.max_count = 5;
  s.program_name_and_version = "VX-VARNIX PR unknown (startup)";
  return s;
}

// The length test comes first so that prefix and suffix cannot overlap and the subtraction below
// cannot wrap around. The part between them is not checked: a name with no digits there still
// counts as a log file and gets number 0.
bool is_log_file_name(const LogSettings& s, const std::string& name) {
  const std::string suffix = "." + s.type;
  return name.size() >= s.name_prefix.size() + suffix.size() && name.compare(0, s.name_prefix.size(), s.name_prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string now_text() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

// One generator per thread, so no lock is needed. The result is a 64-bit number in hexadecimal,
// which keeps the temporary files of simultaneous writers apart.
std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream out;
  out << std::hex << rng();
  return out.str();
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path default_log_directory() { return shell::app_data_path(shell::Path::relative("error-log/")).to_local(); }

void log_init(const LogSettings& settings) {
  std::lock_guard<std::mutex> lock(settings_mutex);
  current_settings = settings;
}

// Answers a copy made under the lock, so a later log_init does not change settings a caller is
// already working with.
LogSettings log_settings() {
  std::lock_guard<std::mutex> lock(settings_mutex);
  if (!current_settings) current_settings = defaults();
  return *current_settings;
}

fs::path log_file_pathname(long long number) {
  LogSettings s = log_settings();
  return s.dir / (s.name_prefix + std::to_string(number) + "." + s.type);
}

std::string log_file_wildcard() {
  LogSettings s = log_settings();
  return (s.dir / (s.name_prefix + "*." + s.type)).string();
}

// Skips the prefix when the name has it, then blanks and one sign, and reads digits up to the
// first other character: "vx-varnix-error-log-12.log" gives 12. A name without digits there gives
// 0.
long long log_file_num(const fs::path& file) {
  const LogSettings s = log_settings();
  std::string name = file.filename().string();
  std::size_t i = name.compare(0, s.name_prefix.size(), s.name_prefix) == 0 ? s.name_prefix.size() : 0;
  while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) ++i;  // the sign is dropped: absolute value
  long long n = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    // The largest value let through is 2^58, and ten times that plus 9 is about 2.9e18, still
    // below the long long limit of about 9.2e18.
    if (n > (1LL << 58)) break;  // absurd numbers stop growing instead of overflowing
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::vector<fs::path> log_files() {
  const LogSettings s = log_settings();
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable directory from throwing: the loop ends and
  // the files found so far, perhaps none, are answered.
  for (fs::directory_iterator it(s.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (is_log_file_name(s, it->path().filename().string())) files.push_back(it->path());
  }
  // Sorts by number, since by text "10" would come before "9". Equal numbers, such as 7 and 07,
  // fall back to the file name so that the order stays definite.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    long long na = log_file_num(a), nb = log_file_num(b);
    return na != nb ? na < nb : a.filename() < b.filename();
  });
  return files;
}

// One more than the highest number present, so gaps are not filled: 3, 4 and 7 give 8. The name is
// not reserved, and two callers can get the same one; log_error_to_file settles that when it
// creates the file.
fs::path next_log_file_pathname() {
  std::vector<fs::path> files = log_files();
  return log_file_pathname(files.empty() ? 1 : log_file_num(files.back()) + 1);
}

void delete_oldest_log_files(std::optional<int> max_count) {
  // A negative count is treated as 0, which deletes the whole set.
  const int max = std::max(0, max_count.value_or(log_settings().max_count));
  std::vector<fs::path> files = log_files();
  // With 7 files and a maximum of 5, i = 0 and 1 delete the two lowest numbers and i = 2 stops, as
  // 7 - 2 is no longer above 5. Since max is at least 0, i cannot pass files.size().
  for (std::size_t i = 0; files.size() - i > static_cast<std::size_t>(max); ++i) {
    std::error_code ec;  // another thread may have deleted it first
    fs::remove(files[i], ec);
  }
}

fs::path new_log_file_pathname() {
  delete_oldest_log_files();
  return next_log_file_pathname();
}

std::optional<fs::path> current_log_file() {
  std::vector<fs::path> files = log_files();
  if (files.empty()) return std::nullopt;
  return files.back();
}

// Joins the three newest files, newest first, each cut to its first 20000 characters.
std::string all_log_files_text() {
  std::vector<fs::path> files = log_files();
  std::string text;
  int taken = 0;
  for (auto it = files.rbegin(); it != files.rend() && taken < 3; ++it, ++taken) {
    std::ifstream in(*it, std::ios::binary);
    // A UTF-8 character takes at most 4 bytes, so 80000 bytes are enough for 20000 characters of
    // valid text.
    std::string chunk(4 * 20000, '\0');  // 20000 characters of UTF-8 at most
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    // Cut after 20000 characters, not bytes: count UTF-8 lead bytes.
    std::size_t chars = 0, end = 0;
    for (; end < chunk.size(); ++end) {
      if ((static_cast<unsigned char>(chunk[end]) & 0xC0) != 0x80) {
        // Stops at the lead byte of character 20001, so the continuation bytes of the last kept
        // character stay with it.
        if (chars == 20000) break;
        ++chars;
      }
    }
    text += chunk.substr(0, end);
  }
  return text;
}

std::string log_entry_text(const std::string& report, const std::string& backtrace) {
  return "\n\n" + log_settings().program_name_and_version + " " + now_text() + "\nERROR: " + report + backtrace;
}

fs::path log_error_to_file(const std::string& report, const std::string& backtrace) {
  const LogSettings s = log_settings();
  std::error_code ec;
  fs::create_directories(s.dir, ec);
  if (ec || !fs::is_directory(s.dir)) {
    throw LogWriteError("Could not create the error log directory " + s.dir.string() + ": " +
                        (ec ? error_text(ec) : std::string("not a directory")) + ". ");
  }
  // The entry is written whole to a private temporary file, then linked under the next free number:
  // linking fails when the name exists, so two writers never share a number and no reader ever
  // sees half an entry.
  const fs::path temporary = s.dir / (".vx-log-" + random_suffix() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << log_entry_text(report, backtrace);
    // Closed before the test so that a failure while flushing, such as a full disk, is noticed
    // here too.
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      throw LogWriteError("Could not write the error log file " + temporary.string() + ". ");
    }
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Asked anew on each attempt: after a lost race the listing contains the other writer's file,
    // and the next number moves past it.
    const fs::path target = new_log_file_pathname();
    std::error_code link_ec;
    fs::create_hard_link(temporary, target, link_ec);
    if (!link_ec) {
      fs::remove(temporary, ec);
      return target;
    }
    if (link_ec == std::errc::file_exists) continue;
    // A file system without hard links: an exclusive rename is not available, so take the number
    // with an exclusive create and then move the finished entry over it.
    FILE* claim = std::fopen(target.c_str(), "wx");
    // Mode "wx" fails when the file exists, so EEXIST means another writer has the number and the
    // loop tries the next one.
    if (!claim) {
      if (errno == EEXIST) continue;
      fs::remove(temporary, ec);
      throw LogWriteError("Could not create the error log file " + target.string() + ": " + error_text(link_ec) + ". ");
    }
    std::fclose(claim);
    fs::rename(temporary, target, ec);
    if (ec) {
      fs::remove(temporary, ec);
      throw LogWriteError("Could not write the error log file " + target.string() + ". ");
    }
    return target;
  }
  fs::remove(temporary, ec);
  throw LogWriteError("Could not find a free name for the error log file in " + s.dir.string() + ". ");
}

std::optional<fs::path> log_error_to_file_noexcept(const std::string& report, const std::string& backtrace) noexcept {
  try {
    return log_error_to_file(report, backtrace);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varnix: the error could not be logged: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "varnix: the error could not be logged.\n");
  }
  return std::nullopt;
}

// The backtrace is asked for on the calling thread, so this must run there before its stack
// unwinds. If Lisp fails or answers something other than a string, the backtrace stays empty and
// the report is logged without it.
std::optional<fs::path> log_unhandled_error_noexcept(const std::string& report) noexcept {
  std::string backtrace;
  try {
    if (embedded::thread_is_lisp()) {
      embedded::CallResult r = embedded::call("UTILS", "%BACKTRACE-TEXT");
      if (r.ok() && r.value().is_string()) backtrace = r.value().to_utf8();
    }
  } catch (...) {
    // No backtrace, but the entry is still written.
  }
  return log_error_to_file_noexcept(report, backtrace);
}

}  // namespace utils
