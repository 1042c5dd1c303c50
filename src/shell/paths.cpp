/*
 * Works out where things live, on the local disk and on the server, and moves the user directory.
 * A Path holds a host, an absolute flag, a list of directory parts and a file name; most places
 * are made by merging a relative Path onto a base, and the bases come from the system's folders,
 * the server address or the "User Path" preference. The server address and debug switch are shared
 * state behind one mutex. Moving the user directory checks the new place, copies if asked, and
 * changes the preference last.
 */
#include "shell/paths.h"

#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>

#include "shell/build_settings.h"
#include "shell/preferences_accessors.h"

namespace shell {

// The trailing "/" matters: without it Path::relative would take the last part for a file name.
const char* const courses_directory_name = "courses/";
const char* const student_directory_name = "VX Varnix/";
const char* const cannot_copy_inside_itself_message = "Cannot copy the user directory inside itself.";
// check_user_directory_location puts the quoted directory name in place of ~s.
const char* const cannot_copy_exists_message =
    "Cannot copy the user directory into this location. A directory named ~s already exists.";

namespace fs = std::filesystem;

namespace {

const char* const kAppDataDirectory = "VX Varnix";
const char* const kStudentDirectory = "VX Varnix";

// Splits "a/b/c" into its non-empty components; "." is dropped.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= lets start equal the size after a trailing "/": for "a/" the second round sees an empty
  // part, drops it and ends.
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    std::string_view part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Fills directory and name of `p` from "a/b/c" (a trailing "/" makes the last part a directory).
void fill(Path& p, std::string_view text, bool is_directory) {
  // "a/b.txt" gives the directory {a} and the name b.txt; "a/b/" gives {a, b} and no name. A final
  // ".." is taken as a directory even without a slash, so it never becomes a file name.
  std::vector<std::string> parts = split(text);
  bool dir = is_directory || text.empty() || text.back() == '/' || (!parts.empty() && parts.back() == "..");
  if (!dir && !parts.empty()) {
    p.name = parts.back();
    parts.pop_back();
  }
  p.directory = std::move(parts);
}

// Each part ends in "/", so a file name can follow directly and an empty list gives an empty
// string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& d : parts) out += d + "/";
  return out;
}

// Compares whole parts, not characters, so "sync2" does not count as lying under "sync". A list is
// a prefix of itself.
bool starts_with(const std::vector<std::string>& dirs, const std::vector<std::string>& prefix) {
  return dirs.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), dirs.begin());
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

struct ServerState {
  std::mutex mutex;
  std::string host = shell::build::kServerHost;
  int port = shell::build::kServerPort;
  bool debug = false;
};
// A local static is built on first use, so the address is ready even for a caller that runs during
// static initialisation.
ServerState& server() {
  static ServerState s;
  return s;
}

// Creates the system folder when it is missing, so merely asking for a path can write to the disk.
// Throws PathError when the folder is unknown or cannot be made.
Path known_folder(QStandardPaths::StandardLocation location, const char* what) {
  QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty()) throw PathError(std::string("The system's ") + what + " folder is not known. ");
  std::error_code ec;
  fs::create_directories(folder.toStdString(), ec);
  if (ec)
    throw PathError(std::string("Could not create the ") + what + " folder " + quoted(folder.toStdString()) + ": " +
                    ec.message() + ". ");
  return Path::local(folder.toStdString(), true);
}

// Locks the server's mutex, so callers must not hold it already; std::mutex cannot be locked twice
// by one thread. Host and port are read under one lock and therefore belong together.
Path root_path(const std::string& top) {
  ServerState& s = server();
  std::lock_guard<std::mutex> lock(s.mutex);
  Path p;
  p.host = s.host + ":" + std::to_string(s.port);
  p.absolute = true;
  p.directory = {top};
  return p;
}

}  // namespace

// ---- Path ----

Path Path::relative(std::string_view text) {
  Path p;
  fill(p, text, false);
  return p;
}

// Normalises by text alone, without looking at the disk: "/a/b/../c.txt" becomes directory {a} and
// name c.txt. is_directory is for callers that know the last part is a folder although no slash
// says so.
Path Path::local(const fs::path& path, bool is_directory) {
  std::string text = path.generic_string();
  bool trailing = !text.empty() && text.back() == '/';
  std::string normal = path.lexically_normal().generic_string();
  Path p;
  p.absolute = path.is_absolute();
  fill(p, normal, is_directory || trailing);
  return p;
}

Path path_from_namestring(std::string_view text) {
  constexpr std::string_view scheme = "http://";
  if (text.substr(0, scheme.size()) == scheme) {
    std::string_view rest = text.substr(scheme.size());
    std::size_t slash = rest.find('/');
    Path p;
    p.host = std::string(rest.substr(0, slash));
    if (p.host.empty()) throw PathError("No host in " + quoted(std::string(text)) + ". ");
    if (p.host.find(':') == std::string::npos) p.host += ":80";
    p.absolute = true;
    if (slash != std::string_view::npos) fill(p, rest.substr(slash + 1), false);
    return p;
  }
  if (!text.empty() && text.front() == '/') return Path::local(fs::path(std::string(text)));
  return Path::relative(text);
}

// "a.tar.gz" has the type "gz". A name whose only dot comes first, such as ".profile", has no
// type.
std::string Path::file_type() const {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Complements file_type: "a.tar.gz" gives "a.tar", while ".profile" is returned whole.
std::string Path::file_stem() const {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// An absolute path ignores the base entirely, host included. Otherwise the directories are
// appended and ".." takes one away: "../c.txt" on "/a/b/" gives "/a/c.txt". When this path has no
// name, the base's name shows through, so bases meant as folders must have none.
Path Path::merged_onto(const Path& base) const {
  if (absolute) return *this;
  Path r;
  r.host = base.host;
  r.absolute = base.absolute;
  r.directory = base.directory;
  for (const std::string& d : directory) {
    if (d == "..") {
      // At the root of an absolute path a surplus ".." is dropped. In a relative path it is kept,
      // since a later merge may still resolve it.
      if (!r.directory.empty() && r.directory.back() != "..") r.directory.pop_back();
      else if (!r.absolute) r.directory.push_back(d);
    } else {
      r.directory.push_back(d);
    }
  }
  r.name = name.empty() ? base.name : name;
  return r;
}

// The child is added as a single part and is not split at "/". The file name is dropped, so the
// result is a directory.
Path Path::subdirectory(std::string_view child) const {
  Path r = *this;
  r.name.clear();
  r.directory.emplace_back(child);
  return r;
}

Path Path::file(std::string_view child) const {
  Path r = *this;
  r.name = std::string(child);
  return r;
}

fs::path Path::to_local() const { return fs::path(namestring()); }

std::string Path::url_path() const { return "/" + join(directory) + name; }

std::string Path::namestring() const {
  if (is_remote()) return "http://" + host + url_path();
  return (absolute ? "/" : "") + join(directory) + name;
}

// ---- roots ----

void set_server_address(const std::string& host, int port) {
  ServerState& s = server();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.host = host;
  s.port = port;
}

std::string server_host_and_port() {
  ServerState& s = server();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.host + ":" + std::to_string(s.port);
}

void use_debug_remote_root() {
  ServerState& s = server();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.debug = true;
}

// The flag is copied in its own block so that the mutex is free again before root_path locks it.
Path remote_root() {
  bool debug;
  {
    ServerState& s = server();
    std::lock_guard<std::mutex> lock(s.mutex);
    debug = s.debug;
  }
  return debug ? debug_remote_root() : root_path("varnix");
}

Path debug_remote_root() { return root_path("varnix-debug"); }

// An empty path gives the folder itself and an absolute path comes back unchanged, as merged_onto
// defines. The functions below that build on it inherit both cases.
Path app_data_path(const Path& path) {
  Path base = known_folder(QStandardPaths::GenericDataLocation, "application-data").subdirectory(kAppDataDirectory);
  return path.merged_onto(base);
}

// The mirror is the sync/ folder within the application data, so "patches/" ends up in
// sync/patches/ there.
Path local_sync_path(const Path& path) { return path.merged_onto(app_data_path(Path::relative("sync/"))); }
Path remote_sync_path(const Path& path) { return path.merged_onto(remote_root()); }
Path courses_subpath(const Path& sub) { return sub.merged_onto(Path::relative(courses_directory_name)); }

Path document_path_name() { return known_folder(QStandardPaths::DocumentsLocation, "documents"); }

// The program's own data folder is the mirror's: a mirror run there deletes what the server does
// not have, so the student's files never live inside it.
bool user_directory_in_app_data_p(const Path& dir) { return in_app_data_path_p(dir); }

// Accepts only a string or pathname that starts with "/"; a relative choice counts as none, since
// it would depend on the working directory.
std::optional<Path> chosen_user_directory() {
  shell::LispData chosen = prefs::local_usr_dir();
  if (!(chosen.is_string() || chosen.is_pathname()) || chosen.text().empty() || chosen.text().front() != '/')
    return std::nullopt;
  return Path::local(chosen.text(), true);
}

// Gives a text only for a full path inside the data folder. Another unusable value gives none here
// and is reported by local_student_path instead.
std::optional<std::string> user_path_preference_refused() {
  std::optional<Path> dir = chosen_user_directory();
  if (!dir || !user_directory_in_app_data_p(*dir)) return std::nullopt;
  shell::LispData chosen = prefs::local_usr_dir();
  return "The user directory " + quoted(chosen.text()) + " lies inside the program's own data folder " +
         quoted(app_data_path().namestring()) +
         ", whose contents the program replaces; your files stay there untouched, and the default location " +
         quoted(document_path_name().subdirectory(kStudentDirectory).namestring()) + " is used instead.";
}

// Reads the preference on each call, so a change takes effect at once. A value that is unset, not
// a full path or inside the data folder leads to the default under the documents folder.
Path local_student_path(const Path& path) {
  shell::LispData chosen = prefs::local_usr_dir();
  Path base;
  if ((chosen.is_string() || chosen.is_pathname()) && !chosen.text().empty() && chosen.text().front() == '/' &&
      !user_directory_in_app_data_p(Path::local(chosen.text(), true))) {
    base = Path::local(chosen.text(), true);
  } else {
    // NIL means nothing was chosen and stays silent. A refused folder is left out as well, because
    // this message would wrongly call it no directory.
    if (!chosen.is_nil() && !user_path_preference_refused())
      std::fprintf(stderr, "varnix: the preference \"User Path\" holds %s, not a directory; using the default.\n",
                   chosen.print().c_str());
    base = document_path_name().subdirectory(kStudentDirectory);
  }
  return path.merged_onto(base);
}

// ---- course places ----

void check_path_component(const std::string& name) {
  // The name must stay one part of a path, so separators, "." and ".." are refused along with
  // control characters. The cast to unsigned char lets UTF-8 bytes from 0x80 up pass; as signed
  // values they would be below 0x20.
  bool ok = !name.empty() && name != "." && name != "..";
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ok = false;
  if (!ok) throw PathError(quoted(name) + " cannot be used as the name of a directory. ");
}

// Year 2024, name "Logic" and path "a.txt" give "courses/2024/Logic/a.txt". The result is relative
// unless path is absolute; the local and remote variants merge it onto their roots.
Path course_subpath(int year, const std::string& name, const Path& path) {
  check_path_component(name);
  return path.merged_onto(courses_subpath(Path::relative(std::to_string(year) + "/")).subdirectory(name));
}

Path course_local_path(int year, const std::string& name, const Path& path) {
  return local_sync_path(course_subpath(year, name, path));
}

Path course_remote_path(int year, const std::string& name, const Path& path) {
  return remote_sync_path(course_subpath(year, name, path));
}

// The student's own tree has neither year nor "courses/": "a.txt" for "Logic" is "Logic/a.txt", so
// the same course name in two years shares one folder.
Path course_student_subpath(const std::string& name, const Path& path) {
  check_path_component(name);
  return path.merged_onto(Path::relative(name + "/"));
}

Path course_student_local_path(const std::string& name, const Path& path) {
  return local_student_path(course_student_subpath(name, path));
}

// On the server the student files sit in a student/ folder within the course:
// "courses/2024/Logic/student/a.txt" below the remote root.
Path course_student_remote_path(int year, const std::string& name, const Path& path) {
  return course_remote_path(year, name, path.merged_onto(Path::relative("student/")));
}

// ---- predicates and helpers ----

bool remote_path_p(const Path& path) {
  // The host is compared with its port, and the root follows the debug switch, so the answer for
  // one path can change after use_debug_remote_root.
  Path root = remote_root();
  return path.host == root.host && path.absolute && starts_with(path.directory, root.directory);
}

bool local_path_p(const Path& path) { return !remote_path_p(path); }

bool in_app_data_path_p(const Path& path) {
  if (path.is_remote() || !path.absolute) return false;
  Path base = app_data_path();
  // The plain comparison comes first, so the usual case needs no symbolic links resolved.
  if (starts_with(path.directory, base.directory)) return true;
  // A path that reaches the folder through a symbolic link is inside it as well.
  std::error_code ec1, ec2;
  // weakly_canonical resolves the part of the path that exists and keeps the rest, so a folder
  // that is yet to be created can be judged too.
  fs::path real = fs::weakly_canonical(path.to_local(), ec1);
  fs::path real_base = fs::weakly_canonical(base.to_local(), ec2);
  if (ec1 || ec2) return false;
  return starts_with(Path::local(real).directory, Path::local(real_base, true).directory);
}

bool source_file_read_only_p(const Path& path) { return in_app_data_path_p(path); }

void reset_local_student_path() { prefs::set_local_usr_dir(shell::LispData::nil()); }

// The folder that contains the user directory, with a trailing "/".
std::string user_dir_dir() { return dir_butlast(local_student_path()).namestring(); }

bool dirp(const Path& path) { return path.is_directory(); }

// A directory counts as inside itself. The comparison is by text only, so symbolic links are not
// followed. Throws when dir carries a file name.
bool inside_dir_p(const Path& path, const Path& dir) {
  if (!dir.is_directory()) throw PathError("#P" + quoted(dir.namestring()) + " is not a directory path. ");
  return path.host == dir.host && path.absolute == dir.absolute && starts_with(path.directory, dir.directory);
}

// Takes off the file name and also the last directory: both "/a/b/" and "/a/b/c.txt" give "/a/".
// The root stays the root.
Path dir_butlast(const Path& dir) {
  Path r = dir;
  r.name.clear();
  if (!r.directory.empty()) r.directory.pop_back();
  return r;
}

std::string directory_name(const Path& dir) { return dir.directory.empty() ? std::string() : dir.directory.back(); }

std::string dir_last(const Path& dir) { return directory_name(dir) + "/"; }

std::string file_or_dir_namestring(const Path& path) { return path.is_directory() ? dir_last(path) : path.name; }

// ---- the user directory ----

void ensure_directory(const Path& dir) {
  // create_directories reports no error for a directory that is already there, so calling this
  // again does no harm. The second test makes sure that a directory really exists afterwards.
  std::error_code ec;
  fs::create_directories(dir.to_local(), ec);
  if (ec || !fs::is_directory(dir.to_local()))
    throw PathError("Could not create the directory " + quoted(dir.namestring()) + ": " +
                    (ec ? ec.message() : std::string("a file of that name is in the way")) + ". ");
}

// Only the parent of the target is made beforehand; fs::copy creates the target itself. Symbolic
// links are copied as links. No overwrite option is given, so a file already present at the target
// makes fs::copy throw.
void copy_directory_tree(const Path& from, const Path& to) {
  if (!fs::is_directory(from.to_local())) return;  // nothing to copy yet
  ensure_directory(dir_butlast(to));
  fs::copy(from.to_local(), to.to_local(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

namespace {

// message is set only when no path is returned.
std::optional<Path> new_user_directory(const std::string& location, std::string& message) {
  if (location.empty() || location.front() != '/') {
    message = "The location " + quoted(location) + " is not a full directory path.";
    return std::nullopt;
  }
  // The location is the parent: "/data" leads to "/data/VX Varnix/". The check below runs on this
  // full path, not on the location alone.
  Path dir = Path::local(location, true).subdirectory(kStudentDirectory);
  if (user_directory_in_app_data_p(dir)) {
    message = "The location " + quoted(location) +
              " lies inside the program's own data folder, whose contents the program replaces. Choose another location.";
    return std::nullopt;
  }
  return dir;
}

}  // namespace

// copy goes in as the wish and comes out false whenever a text is returned. With copy false on
// entry only the location itself is checked, so an existing directory there raises no objection.
std::string check_user_directory_location(const std::string& location, bool& copy) {
  std::string message;
  std::optional<Path> n = new_user_directory(location, message);
  if (!n) {
    copy = false;
    return message;
  }
  if (!copy) return {};
  // Copying a tree into its own subfolder would make the copy part of its own source. The current
  // directory itself counts as inside and is refused too.
  if (inside_dir_p(*n, local_student_path())) {
    copy = false;
    return cannot_copy_inside_itself_message;
  }
  std::error_code ec;
  if (fs::exists(n->to_local(), ec)) {
    copy = false;
    std::string text = cannot_copy_exists_message;
    return text.replace(text.find("~s"), 2, quoted(kStudentDirectory));
  }
  return {};
}

// Reports through the result instead of throwing for failures in the copy or in the steps after
// it. The old directory is not removed here.
UserDirectoryMove move_user_directory(const std::string& location, bool copy, const UserDirectoryCopy& copy_function) {
  UserDirectoryMove result;
  std::optional<Path> n = new_user_directory(location, result.message);
  if (!n) return result;
  result.directory = *n;
  Path current = local_student_path();
  // Tested ahead of the general check because that one would merely clear copy and let the move go
  // on, whereas here the move has to stop.
  if (copy && inside_dir_p(*n, current)) {
    result.message = cannot_copy_inside_itself_message;
    return result;
  }
  // An existing directory there switches copying off; the location is still taken.
  result.message = check_user_directory_location(location, copy);
  // The preference changes only after the copy and the directory have succeeded, so a failure
  // leaves the old directory in use. If ensure_directory fails after the copy, copied is true
  // while moved stays false.
  try {
    if (copy) {
      copy_function(current, *n);
      result.copied = true;
    }
    ensure_directory(*n);
    prefs::set_local_usr_dir(shell::LispData::string(n->namestring()));
    result.moved = true;
  } catch (const std::exception& e) {
    result.message = std::string("The user directory was not moved. ") + e.what();
  }
  return result;
}

}  // namespace shell
