#pragma once
// The error log: one file per logged error in a small rotating set in the application data
// directory, each with the program's name and version, the date, the error's report and a backtrace.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace utils {

// LOG-INIT's five settings.
struct LogSettings {
  std::filesystem::path dir;             // *LOG-FILE-DIR*
  std::string name_prefix;               // *LOG-FILE-NAME-PREFIX*
  std::string type;                      // *LOG-FILE-TYPE*
  int max_count = 5;                     // *LOG-FILE-MAX-COUNT*
  std::string program_name_and_version;  // *PROGRAM-NAME-AND-VERSION*
};

// Writing a log file failed (full disk, unwritable folder): carries a message for the user.
class LogWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "error-log/" under the application-data directory.
std::filesystem::path default_log_directory();

void log_init(const LogSettings& settings);
LogSettings log_settings();

std::filesystem::path log_file_pathname(long long number);  // LOG-FILE-PATHNAME of a number
std::string log_file_wildcard();                            // LOG-FILE-PATHNAME of "*"
std::vector<std::filesystem::path> log_files();             // sorted by number, lowest first
long long log_file_num(const std::filesystem::path& file);
std::filesystem::path next_log_file_pathname();
void delete_oldest_log_files(std::optional<int> max_count = std::nullopt);
std::filesystem::path new_log_file_pathname();
std::optional<std::filesystem::path> current_log_file();
std::string all_log_files_text();

// The whole text of one entry ("~2%~a ~a~%ERROR: ~a" and the backtrace).
std::string log_entry_text(const std::string& report, const std::string& backtrace);

// LOG-ERROR-TO-FILE: writes one entry to a new log file and answers its path. The file appears
// whole or not at all, and two threads (or programs) logging at once get two files.
// Throws LogWriteError when the file cannot be written.
std::filesystem::path log_error_to_file(const std::string& report, const std::string& backtrace = {});
// The same for callers that must not fail while reporting (the unhandled-error handler): the
// failure is written to standard error and nothing is thrown.
std::optional<std::filesystem::path> log_error_to_file_noexcept(const std::string& report,
                                                               const std::string& backtrace = {}) noexcept;

// For the unhandled-error handler and the network switch, called on the failing thread: the entry gets
// that thread's Lisp backtrace (when it is a Lisp thread), and a failure to write only goes to
// standard error.
std::optional<std::filesystem::path> log_unhandled_error_noexcept(const std::string& report) noexcept;

}  // namespace utils

namespace shell {
// LOG-INIT, LOG-ERROR-TO-FILE and the other log operations offered to Lisp in package UTILS.
void install_error_log_bindings();
// The start-up's steps of the error log and the warning channel (shell/startup.h): LOG-INIT in
// "error-log/" of the application data with prefix "vx-varnix-error-log-", type "log" and 5 files;
// unhandled errors logged with the failing thread's backtrace, never failing itself; start-up
// warnings collected through utils::UserWarningHandler.
void install_error_log_startup_plugins();
}  // namespace shell
