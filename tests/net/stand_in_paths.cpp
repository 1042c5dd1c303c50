// A stand-in for the shell's path model, linked into the network tests only
// while the shell's own implementation is not in the tree (tests/net/CMakeLists.txt checks). It
// follows the declarations in shell/paths.h.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "shell/paths.h"

namespace model {

namespace {
std::string server = "127.0.0.1:80";
std::string root_name = "varnix";
// Empty pieces are dropped, so "/a//b/" gives {"a", "b"}. The leading slash leaves no trace in the
// result; whether a path is absolute has to be recorded separately.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}
}  // namespace

const char* const courses_directory_name = "courses/";
const char* const student_directory_name = "VX Varnix/";

Path Path::relative(std::string_view text) {
  Path p;
  // The trailing slash decides: "a/b/" becomes directory {a, b} with no name, "a/b.txt" becomes
  // directory {a} and name b.txt. Empty text counts as a directory. A ".." is kept as an ordinary
  // component.
  bool dir = text.empty() || text.back() == '/';
  p.directory = split(text);
  if (!dir && !p.directory.empty()) {
    p.name = p.directory.back();
    p.directory.pop_back();
  }
  return p;
}

Path Path::local(const std::filesystem::path& fsp, bool is_directory) {
  std::string s = std::filesystem::absolute(fsp).string();
  Path p = relative(s);
  p.absolute = true;
  // relative() takes the last piece for a file name when no slash follows it. For a directory it
  // is moved over, so "/tmp/x" ends as directory {tmp, x} and later merges append below x.
  if ((is_directory || (!s.empty() && s.back() == '/')) && !p.name.empty()) {
    p.directory.push_back(p.name);
    p.name.clear();
  }
  return p;
}

std::string Path::file_type() const {
  auto dot = name.rfind('.');
  // A dot in first place starts a hidden name, not a type: ".hidden" has type "" and stem
  // ".hidden", while "a.b.lisp" splits at the last dot into "a.b" and "lisp".
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}
std::string Path::file_stem() const {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The base comes first and this path's directories follow, so "a/b.txt" onto "courses/" gives
// "courses/a/b.txt". Host and absolute flag come from the base; an absolute path ignores the base.
Path Path::merged_onto(const Path& base) const {
  if (absolute) return *this;
  Path p = base;
  p.directory.insert(p.directory.end(), directory.begin(), directory.end());
  p.name = name.empty() ? base.name : name;
  return p;
}
Path Path::subdirectory(std::string_view n) const {
  Path p = *this;
  p.name.clear();
  p.directory.emplace_back(n);
  return p;
}
Path Path::file(std::string_view n) const {
  Path p = *this;
  p.name = n;
  return p;
}
std::filesystem::path Path::to_local() const {
  // The host is left out here, which is what lets url_path() reuse this text as the path part of a
  // URL.
  std::string s = absolute ? "/" : "";
  for (const auto& d : directory) s += d + "/";
  return s + name;
}
std::string Path::url_path() const { return to_local().string(); }
std::string Path::namestring() const {
  if (host.empty()) return to_local().string();
  std::string s = "http://" + host + "/";
  for (const auto& d : directory) s += d + "/";
  return s + name;
}

// remote_root() copies this text into each path it builds, so paths made before the call keep the
// old host.
void set_server_address(const std::string& host, int port) { server = host + ":" + std::to_string(port); }
std::string server_host_and_port() { return server; }
void use_debug_remote_root() { root_name = "varnix-debug"; }
Path remote_root() {
  Path p;
  p.host = server;
  p.absolute = true;
  p.directory = {root_name};
  return p;
}
Path debug_remote_root() {
  Path p = remote_root();
  p.directory = {"varnix-debug"};
  return p;
}
Path app_data_path(const Path& path) {
  const char* d = std::getenv("XDG_DATA_HOME");
  return path.merged_onto(Path::local(std::filesystem::path(d ? d : "/tmp") / "VX Varnix", true));
}
Path local_sync_path(const Path& path) { return path.merged_onto(app_data_path(Path::relative("sync/"))); }
Path remote_sync_path(const Path& path) { return path.merged_onto(remote_root()); }
Path courses_subpath(const Path& sub) { return sub.merged_onto(Path::relative("courses/")); }
Path document_path_name() {
  const char* d = std::getenv("XDG_DOCUMENTS_DIR");
  return Path::local(d ? d : "/tmp", true);
}
Path local_student_path(const Path& path) {
  return path.merged_onto(Path::relative(student_directory_name).merged_onto(document_path_name()));
}
// The size check has to come before directory[0], which does not exist for a path without
// directories.
bool remote_path_p(const Path& path) {
  Path root = remote_root();
  return path.host == root.host && path.directory.size() >= 1 && path.directory[0] == root.directory[0];
}
bool local_path_p(const Path& path) { return !remote_path_p(path); }
void reset_local_student_path() {}

}  // namespace model
