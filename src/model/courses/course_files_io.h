#pragma once
// File-system work for course files: listing the course's directories, reading source files as
// UTF-8 text and saving them whole or not at all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace courses {

// Regular files directly in `dir` whose type (text after the last ".") equals `type` without regard
// to case, ordered by name. A missing directory gives an empty list. Names that the path model
// cannot hold (wildcard or control characters) are left out with a log line.
std::vector<std::filesystem::path> directory_files(const std::filesystem::path& dir, const std::string& type);

// Names of the directories directly in `dir`, ordered by name; empty when `dir` does not exist.
std::vector<std::string> directory_subdirectories(const std::filesystem::path& dir);

// The start of a text file: its first line (without the line break) and, unless only the first line
// is asked for, everything after that line. `first_line` is empty for an empty file.
struct TextFileStart {
  std::optional<std::string> first_line;
  bool line_break_after_first = false;
  std::optional<std::string> rest;
  bool utf8 = true;  // false when the bytes read are not UTF-8: shown as text they would not round-trip
  bool byte_order_mark = false;  // the file begins with a UTF-8 byte-order mark, left out of first_line
};
// Throws std::system_error when the file cannot be read; files over 64 MiB are refused the same way.
TextFileStart read_text_file(const std::filesystem::path& file, bool first_line_only);

// Writes `contents` to a temporary file in the same directory and renames it over `file`, so the
// file holds either its old or its new content. Throws std::system_error on failure.
void write_file_atomically(const std::filesystem::path& file, const std::string& contents);

// Saves a student's source file: through a symbolic link to the file it names; never over a
// write-protected file (std::system_error with EACCES); a file that began with a UTF-8 byte-order
// mark keeps it, and its first line keeps its line end (LF or CR LF). Otherwise as
// write_file_atomically.
void write_source_file(const std::filesystem::path& file, const std::string& contents);

// True when `file` exists and no one may write it by its permissions, or this process may not.
bool write_protected(const std::filesystem::path& file);

// True when `bytes` are well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF),
// so that decoding and encoding again gives the same bytes.
bool valid_utf8(std::string_view bytes);

// A name that may serve as one path component: not empty, no separator, not "." or "..", no control
// character and none of the wildcard characters "*", "?", "[", "]", "\\".
bool valid_path_component(const std::string& name);

// The one place where bad course input is reported until the error log is there.
void log_bad_input(const std::string& message);

}  // namespace courses
