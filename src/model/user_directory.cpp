/*
 * Answers the questions of the preferences window about the user directory and moves it to another
 * location. The shell's move_user_directory does the move and gets mirror_copy as the function
 * that copies the files. A caller that wants to copy can ask correct_user_directory_p beforehand
 * whether the target is acceptable.
 */
#include "model/user_directory.h"

#include <QString>
#include <filesystem>

#include "net/progress.h"
#include "net/sync.h"
#include "shell/paths.h"

namespace model {

const char* const user_directory_name = "VX Varnix";

namespace {

shell::Path directory_of_location(const std::string& location) {
  return shell::Path::local(location, true).subdirectory(user_directory_name);
}

// The mirror's copy of a local tree: every file, with its time, into the new directory.
void mirror_copy(const shell::Path& from, const shell::Path& to) {
  progress::ProgressOptions options;
  options.message = "Copying your files\u2026";
  options.killablep = false;
  // Both paths are captured by value, so the worker function has its own copies.
  progress::call_with_progress(options, [from, to] {
    net::SyncOptions sync_options;
    sync_options.src_root = from;
    sync_options.targ_root = to;
    // The empty relative path stands for the root itself, so the whole tree is copied.
    sync(shell::Path::relative(""), sync_options);
  });
}

}  // namespace

std::string user_directory_location() { return shell::user_dir_dir(); }

std::string user_directory_for_location(const std::string& location) {
  return directory_of_location(location).namestring();
}

// Compares the text only and does not look at the disk, so links are not resolved. For example
// "/tmp/a/../b/" becomes "/tmp/b" and equals "/TMP/b"; a lone "/" keeps its slash.
bool same_directory_p(const std::string& a, const std::string& b) {
  auto normal = [](const std::string& s) {
    QString t = QString::fromStdString(std::filesystem::path(s).lexically_normal().string());
    while (t.endsWith('/') && t.size() > 1) t.chop(1);
    return t;
  };
  return normal(a).compare(normal(b), Qt::CaseInsensitive) == 0;
}

std::string current_user_directory() { return shell::local_student_path().namestring(); }

bool directory_exists_p(const std::string& directory) {
  std::error_code ec;
  // With the error code the check does not throw on a file system error but gives false.
  return std::filesystem::exists(std::filesystem::path(directory), ec);
}

bool correct_user_directory_p(const std::string& location, bool copy) {
  if (!copy) return true;
  // Copying into the current directory or below it would make the copy part of its own source.
  return !shell::inside_dir_p(directory_of_location(location), shell::local_student_path());
}

UserDirectoryChange change_user_directory(const std::string& location, bool copy) {
  shell::UserDirectoryMove m = move_user_directory(location, copy, mirror_copy);
  return {m.moved, m.message};
}

}  // namespace model
