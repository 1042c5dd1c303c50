/*
 * Builds throwaway directory trees on disk and the shell paths that point into the local or remote
 * side of a mirror. A ScopedDir owns its tree for one scope, write_text fills it, and local_time
 * supplies the values that set_mtime stamps on entries. Stamp a file after writing it, because a
 * write moves its time again. The remote helpers start from the sync path current at the call.
 */
#pragma once
// Helpers shared by the network tests: small file trees with chosen times.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "shell/paths.h"

namespace net_test {

namespace fs = std::filesystem;

inline fs::path fresh_dir(const std::string& what) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("vx-net-" + what + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// Removes the folder at the end of the scope.
struct ScopedDir {
  explicit ScopedDir(const std::string& what) : path(fresh_dir(what)) {}
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~ScopedDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Local time "YYYY-MM-DD hh:mm:ss" as a Unix time.
inline std::time_t local_time(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Lets mktime decide whether daylight-saving time applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

inline void set_mtime(const fs::path& p, std::time_t t) {
  // Sets access and modification time alike, on a link itself rather than its target, matching the
  // lstat in mtime.
  timespec ts[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

inline std::time_t mtime(const fs::path& p) {
  struct stat st;
  ::lstat(p.c_str(), &st);
  return st.st_mtim.tv_sec;
}

inline shell::Path remote_dir(std::initializer_list<std::string> dirs) {
  shell::Path p = shell::remote_sync_path();
  for (const auto& d : dirs) p.directory.push_back(d);
  return p;
}

inline shell::Path remote_file(std::initializer_list<std::string> dirs, const std::string& name) {
  shell::Path p = remote_dir(dirs);
  p.name = name;
  return p;
}

inline shell::Path local_dir(const fs::path& p) { return shell::Path::local(p, true); }

}  // namespace net_test
