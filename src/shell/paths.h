#pragma once
// Every file location of the program, derived from three roots: the application-data directory
// (program-owned data), the user directory (the student's files) and the course server's root.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A location in the program's path model: a host (empty for the local file system, else the course
// server "host:port"), a directory (a list of names, absolute or relative) and a file name with its
// type ("plist.lisp"). A path without a file name denotes a directory.
struct Path {
  std::string host;
  bool absolute = false;
  std::vector<std::string> directory;
  std::string name;

  // "courses/2025/VX1/plist.lisp" -> relative directory (courses 2025 VX1), name plist.lisp.
  // A trailing "/" makes a directory; "" is the empty relative path.
  static Path relative(std::string_view text);
  // A local file-system path; a directory when it ends in "/" or `is_directory` is given.
  static Path local(const std::filesystem::path& p, bool is_directory = false);

  bool is_directory() const { return name.empty(); }
  bool is_remote() const { return !host.empty(); }
  std::string file_type() const;  // text after the last "." of the name, "" when none
  std::string file_stem() const;  // name without ".type"

  // This path merged onto `base` (a directory): a relative path is completed from the base.
  Path merged_onto(const Path& base) const;
  // Directory child / file child helpers.
  Path subdirectory(std::string_view name) const;
  Path file(std::string_view name) const;

  std::filesystem::path to_local() const;  // for local paths
  std::string url_path() const;            // "/varnix/courses/" for remote paths, percent-encoding left to the client
  std::string namestring() const;          // local: native path; remote: "http://host:port/dir/.../name"
  bool operator==(const Path&) const = default;
};

// A namestring back into a path: "http://host:port/a/b/c.lisp" is remote, anything else local
// (absolute, or relative like "courses/2025/"). A trailing "/" makes a directory.
Path path_from_namestring(std::string_view text);

// The server's root and the debug root; set at start-up from the build setting or --server.
void set_server_address(const std::string& host, int port);
std::string server_host_and_port();  // "host:port"
void use_debug_remote_root();        // *REMOTE-ROOT* := *DEBUG-REMOTE-ROOT*
Path remote_root();                  // *REMOTE-ROOT*
Path debug_remote_root();            // *DEBUG-REMOTE-ROOT*

extern const char* const courses_directory_name;  // *COURSES-DIRECTORY-NAME* "courses/"
extern const char* const student_directory_name;  // *STUDENT-DIRECTORY-NAME* "VX Varnix/"

Path app_data_path(const Path& path = {});
Path local_sync_path(const Path& path = {});
Path remote_sync_path(const Path& path = {});
Path courses_subpath(const Path& sub = {});
Path local_student_path(const Path& path = {});
Path document_path_name();

// The places of a course (the course class's path methods are built on these): the year and the
// name become directory names only when each is one plain component (no separator, no "." or
// "..", no control character); otherwise PathError.
Path course_subpath(int year, const std::string& name, const Path& path = {});
Path course_local_path(int year, const std::string& name, const Path& path = {});
Path course_remote_path(int year, const std::string& name, const Path& path = {});
Path course_student_subpath(const std::string& name, const Path& path = {});
Path course_student_local_path(const std::string& name, const Path& path = {});
Path course_student_remote_path(int year, const std::string& name, const Path& path = {});
// Throws PathError unless `name` can stand as one directory or file name.
void check_path_component(const std::string& name);

bool remote_path_p(const Path& path);
bool local_path_p(const Path& path);
bool in_app_data_path_p(const Path& path);
// A user directory inside the application-data folder is refused: the
// mirror runs there would delete it as a spare entry.
bool user_directory_in_app_data_p(const Path& dir);
// The directory the preference "User Path" names, whether or not it is used.
std::optional<Path> chosen_user_directory();
// The warning for a "User Path" preference that names such a directory (it is then not used).
std::optional<std::string> user_path_preference_refused();
bool source_file_read_only_p(const Path& path);
void reset_local_student_path();
std::string user_dir_dir();
bool dirp(const Path& path);
bool inside_dir_p(const Path& path, const Path& dir);  // throws PathError "~s is not a directory path. "
Path dir_butlast(const Path& dir);
std::string directory_name(const Path& dir);
std::string dir_last(const Path& dir);
std::string file_or_dir_namestring(const Path& path);

// Moving the user directory to a new location L (the folder that is to hold "VX Varnix/").
// The copy of the old user directory into the new one; the mirror's SYNC plugs in here.
using UserDirectoryCopy = std::function<void(const Path& from, const Path& to)>;
void copy_directory_tree(const Path& from, const Path& to);  // plain recursive copy, the default

struct UserDirectoryMove {
  bool moved = false;    // the preference now names the new directory
  bool copied = false;   // the old directory was copied into it
  Path directory;        // the new user directory N
  std::string message;   // for a message box; empty when there is nothing to tell
};
extern const char* const cannot_copy_inside_itself_message;  // "Cannot copy the user directory inside itself."
extern const char* const cannot_copy_exists_message;         // "... A directory named ~s already exists."
// The message for the location as the preferences window checks it, "" when the choice is fine;
// `copy` is cleared when copying is impossible there.
std::string check_user_directory_location(const std::string& location, bool& copy);
UserDirectoryMove move_user_directory(const std::string& location, bool copy,
                                      const UserDirectoryCopy& copy_function = copy_directory_tree);
// Creates the directory and every missing one above it; PathError with a clear message otherwise.
void ensure_directory(const Path& dir);

// Runs `local` for a local path and `remote` for a path below the server root.
template <class Local, class Remote>
auto path_case(const Path& path, Local&& local, Remote&& remote) {
  return remote_path_p(path) ? remote(path) : local(path);
}

}  // namespace shell
