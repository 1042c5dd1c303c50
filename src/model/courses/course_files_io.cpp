/*
 * Reads, lists and writes course files on disk. read_text_file splits off the first line, where
 * the metadata may stand, and checks the encoding. write_source_file is the path for saving a
 * source: it resolves links, refuses protected files, carries over the old file's byte-order mark
 * and first line ending, then hands the bytes to write_file_atomically. Listing functions return
 * what they could find, whereas reading and writing throw std::system_error.
 */
#include "model/courses/course_files_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "net/file_ops.h"

namespace courses {
namespace fs = std::filesystem;

namespace {

// 64 MiB, or 67108864 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t max_text_file_size = 64u * 1024u * 1024u;
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay intact.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text after the last dot: "a.tar.gz" gives "gz". A name whose only dot comes first, such as
// ".lisp", has no type.
std::string file_type_of(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Reads errno, so callers must put back the value of the failed call if they clean up before
// calling this.
[[noreturn]] void throw_errno(const std::string& what, const fs::path& p) {
  throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) { ++i; continue; }
    // The lead byte gives the length and the range the second byte must lie in (RFC 3629).
    int extra = 0;
    // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates (after
    // ED) and code points above U+10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c == 0xE0) { extra = 2; lo = 0xA0; }
    else if (c == 0xED) { extra = 2; hi = 0x9F; }
    else if (c >= 0xE1 && c <= 0xEF) extra = 2;
    else if (c == 0xF0) { extra = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) extra = 3;
    else if (c == 0xF4) { extra = 3; hi = 0x8F; }
    else return false;
    // For the bytes E2 82, extra is 2 and 0 + 2 >= 2, so the sequence is cut off; with AC after
    // them n is 3 and the check passes.
    if (i + extra >= n) return false;  // cut off at the end
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (int k = 2; k <= extra; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += extra + 1;
  }
  return true;
}

// Accepts a single name, not a path: separators, "." and ".." could lead to another directory.
// Bytes from 0x80 up pass, so names in UTF-8 are allowed.
bool valid_path_component(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']') return false;
  }
  return true;
}

void log_bad_input(const std::string& message) {
  std::fprintf(stderr, "varnix courses: %s\n", message.c_str());
}

std::vector<fs::path> directory_files(const fs::path& dir, const std::string& type) {
  std::vector<fs::path> result;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return result;
  const std::string wanted = lower(type);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // A separate error code, so that one entry whose kind cannot be read is skipped without ending
    // the loop, which stops on ec.
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec)) continue;
    if (lower(file_type_of(name)) != wanted) continue;
    if (!valid_path_component(name)) {
      log_bad_input("skipping file with an unusable name in " + dir.string());
      continue;
    }
    result.push_back(p);
  }
  // Directory order is unspecified; sorting by name makes the result repeatable.
  std::sort(result.begin(), result.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return result;
}

std::vector<std::string> directory_subdirectories(const fs::path& dir) {
  std::vector<std::string> result;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return result;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) result.push_back(it->path().filename().string());
  }
  std::sort(result.begin(), result.end());
  return result;
}

TextFileStart read_text_file(const fs::path& file, bool first_line_only) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) throw std::system_error(ec, "Cannot read " + file.string());
  if (size > max_text_file_size)
    throw std::system_error(std::make_error_code(std::errc::file_too_large), "Cannot read " + file.string());
  std::ifstream in(file, std::ios::binary);
  if (!in) throw_errno("Cannot open", file);
  TextFileStart result;
  std::string line;
  if (!std::getline(in, line)) return result;  // empty file
  // getline reaches the end of the file only when no line feed follows: "abc" gives false, "abc\n"
  // true. With CRLF the carriage return stays in first_line.
  result.line_break_after_first = !in.eof();
  // A byte-order mark is no part of the text: the metadata line may follow it.
  if (line.rfind(kByteOrderMark, 0) == 0) {
    line.erase(0, kByteOrderMark.size());
    result.byte_order_mark = true;
  }
  result.first_line = line;
  result.utf8 = valid_utf8(line);
  if (!first_line_only) {
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw_errno("Cannot read", file);
    // The two parts can be checked apart because a line feed byte never occurs inside a multi-byte
    // sequence. With first_line_only, utf8 speaks for the first line alone.
    result.utf8 = result.utf8 && valid_utf8(rest);
    result.rest = std::move(rest);
  }
  return result;
}

// Writes a temporary file beside the target and renames it over the target, so a reader sees the
// old contents or the new, not a mixture. It must be in the same directory because rename cannot
// cross file systems. The data is synced before the rename and the directory after it.
void write_file_atomically(const fs::path& file, const std::string& contents) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::random_device rd;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = dir / ("." + file.filename().string() + ".tmp-" + std::to_string(rd()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // EEXIST means that the random name is taken, and another is tried, up to 16 times; any other
    // error is final.
    if (fd < 0 && errno != EEXIST) throw_errno("Cannot write", file);
  }
  if (fd < 0) throw_errno("Cannot write", file);
  // Keep the permissions of the file being replaced.
  std::error_code ec;
  auto old_perms = fs::status(file, ec).permissions();
  // A new file keeps the mode from open, 0644 less the umask.
  if (!ec && fs::exists(file, ec)) ::fchmod(fd, static_cast<mode_t>(old_perms));
  const char* data = contents.data();
  std::size_t left = contents.size();
  // write may take only part of the data: of 10 bytes it may accept 6, and the next round sends
  // the remaining 4.
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close and unlink may overwrite errno, which throw_errno reports.
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      throw_errno("Cannot write", file);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throw_errno("Cannot write", file);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    throw_errno("Cannot write", file);
  }
  utils::sync_directory(dir);
}

// A file that cannot be examined, for instance one that does not exist yet, does not count as
// protected, so it can be created.
bool write_protected(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  // access() lets the administrator write even a file of mode 0444, so the mode bits are tested
  // first.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;  // also for the administrator
  return ::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

void write_source_file(const fs::path& file, const std::string& contents) {
  std::error_code ec;
  // Replacing a symbolic link by a file would leave the file it names unchanged.
  fs::path target = fs::is_symlink(file, ec) ? fs::weakly_canonical(file, ec) : file;
  if (ec) target = file;
  // Needed because rename asks for permission on the directory, not on the file: without this test
  // a read-only file would be replaced.
  if (write_protected(target))
    throw std::system_error(std::make_error_code(std::errc::permission_denied),
                            "The file is write-protected: " + target.string());
  // The start of the file as it is: its byte-order mark and how its first line ends stay.
  std::string old_start(64 * 1024, '\0');
  {
    std::ifstream in(target, std::ios::binary);
    in.read(old_start.data(), static_cast<std::streamsize>(old_start.size()));
    // A file shorter than the buffer ends the read early, so the string is cut to the bytes
    // received. A missing file leaves it empty, and the contents then go out unchanged.
    old_start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  std::string out = contents;
  const std::size_t old_lf = old_start.find('\n'), new_lf = out.find('\n');
  if (old_lf != std::string::npos && new_lf != std::string::npos) {
    const bool old_crlf = old_lf > 0 && old_start[old_lf - 1] == '\r';
    const bool new_crlf = new_lf > 0 && out[new_lf - 1] == '\r';
    // Only the first line is adapted. With an old file in CRLF, "b\n" has its line feed at 1 and
    // becomes "b\r\n"; in the opposite case "b\r\n" loses the byte at 2 - 1 and becomes "b\n".
    if (old_crlf && !new_crlf) out.insert(new_lf, 1, '\r');
    if (!old_crlf && new_crlf) out.erase(new_lf - 1, 1);
  }
  // Done after the line ending, since a mark put in front earlier would shift new_lf by three
  // bytes.
  if (old_start.rfind(kByteOrderMark, 0) == 0 && out.rfind(kByteOrderMark, 0) != 0) out = kByteOrderMark + out;
  write_file_atomically(target, out);
}

}  // namespace courses
