/*
 * Sets up and runs the synchronisations of student files, teacher files, patches and the remaining
 * root files. Each function fills in SyncOptions and leaves the transfer to sync, which returns a
 * list of paths. Student files get special care: an existing local file is kept or renamed by the
 * year in its metadata, the user is warned of renames, and a missing user directory can be
 * replaced by the default one. The other three remove spare local files, so they suit only
 * directories where the user keeps nothing of their own.
 */
#include "net/course_sync.h"

#include <fstream>

#include "net/file_ops.h"
#include "net/http.h"
#include "net/network.h"
#include "shell/patch_floor.h"
#include "shell/patches.h"

namespace net {

namespace {

// The control text must hold "~s" twice, else replace throws std::out_of_range. The second search
// starts behind the inserted text, so a "~s" within a file name is left alone: "~s to ~s" with a =
// "a~s" becomes "a~s to ~s", and the search from index 3 finds the right one at 7.
std::string format_two(std::string control, const std::string& a, const std::string& b) {
  auto at = control.find("~s");
  control.replace(at, 2, a);
  at = control.find("~s", at + a.size());
  control.replace(at, 2, b);
  return control;
}

metadata_line::CourseIdentity identity(const StudentFilesCourse& c) { return {c.name, c.year, c.current_lecture}; }

// Why a student file is renamed, from what its first line holds (read before the rename).
std::string renamed_student_file_warning(const fs::path& file) {
  // student_file_exists keeps files of the course's own year, so a year that can be read here
  // belongs to another one.
  if (metadata_line::read_file_metadata(file).year) return kDifferentYearWarning;
  std::ifstream in(file, std::ios::binary);
  std::string first;
  std::getline(in, first);
  return metadata_line::file_plist_line_p(first) ? kDamagedYearLineWarning : kNoYearLineWarning;
}

}  // namespace

// Gives courses/<year>/<name>; for example "Algebra" and 2024 give courses/2024/Algebra. The name
// must be a single path component, because it becomes one directory level; otherwise SyncError is
// thrown before a path is built.
shell::Path course_subpath(const std::string& course_name, std::int64_t year) {
  std::string why;
  if (!utils::single_path_component_p(course_name, &why))
    throw SyncError("Course name " + utils::quote_s(course_name) + " cannot name a directory: " + why + ". ");
  shell::Path p;
  p.directory = {"courses", std::to_string(year), course_name};
  return p;
}

StudentFilesPlaces default_student_files_places(const StudentFilesCourse& course,
                                                std::function<std::optional<shell::Path>()> user_path_preference) {
  shell::Path sub = course_subpath(course.name, course.year);
  StudentFilesPlaces places;
  // The places are functions, evaluated anew for each attempt, so a changed user directory takes
  // effect on the next call. They capture copies and do not depend on the course object living on.
  places.remote = [sub] {
    shell::Path s = sub;
    s.directory.push_back("student");
    return shell::remote_sync_path(s);
  };
  places.local = [name = course.name] {
    shell::Path s;
    // The local directory has no year, unlike the remote one, so files from different years of a
    // course meet here. That is why student_file_exists compares years.
    s.directory = {name};
    return shell::local_student_path(s);
  };
  places.user_path = std::move(user_path_preference);
  places.reset_user_path = [] { shell::reset_local_student_path(); };
  return places;
}

// For a course of 2024, an existing file of 2024 is kept, one of 2023 is renamed with the suffix
// "2023", and one without a readable year is renamed with no suffix given.
IfExistsDecision student_file_exists(const StudentFilesCourse& course, const fs::path& existing) {
  metadata_line::Metadata m = metadata_line::read_file_metadata(existing);
  if (m.year && *m.year == course.year) return {IfExistsPolicy::keep, false, std::nullopt};
  std::optional<std::string> suffix;
  if (m.year) suffix = std::to_string(*m.year);
  return {IfExistsPolicy::rename, true, suffix};
}

bool student_file_wanted_p(const StudentFilesCourse& course, const shell::Path& source, std::istream& text) {
  return metadata_line::src_test_any_lecture_or_outside(metadata_line::read_metadata(text), identity(course));
}

std::vector<fs::path> download_student_files(const StudentFilesCourse& course, const StudentFilesPlaces& places,
                                             const RootMissingHandler& use_default_location) {
  // Each pass either returns, throws, or resets the user path and tries again with freshly
  // computed places.
  for (;;) {
    FileRenamedHandler different_year([](const FileRenamedWarning& w) {
      signal_user_warning(format_two(renamed_student_file_warning(w.old_path), utils::quote_s(w.old_path.filename().string()),
                                     utils::quote_s(w.new_path.filename().string())));
    });
    SyncOptions o;
    o.src_root = places.remote();
    o.targ_root = places.local();
    std::optional<shell::Path> user_path = places.user_path ? places.user_path() : std::nullopt;
    // Only a directory chosen by the user has to exist already; without such a choice no condition
    // is set.
    if (user_path) o.targ_root_must_exist_p = *user_path;
    o.types = std::vector<std::string>{"lisp"};
    o.forcep = true;
    // The student's own files have no counterpart on the remote side and must not be deleted as
    // spare.
    o.delete_spare_p = false;
    o.rename = course.rename_files;
    o.if_file_exists = IfExistsFunction(
        [course](const shell::Path&, const fs::path& existing) { return student_file_exists(course, existing); });
    o.text_test = [course](const shell::Path& source, const fs::path&, std::istream& text) {
      return student_file_wanted_p(course, source, text);
    };
    try {
      return sync(shell::Path{}, o);
    } catch (const TargSyncRootDoesNotExist& e) {
      // The error goes on to the caller when there is no handler, when the user had chosen no
      // path, or when the handler declines. Once the reset has cleared the preference, a second
      // such error therefore ends the loop.
      if (!use_default_location || !user_path || !use_default_location(e)) throw;
      places.reset_user_path();
    }
  }
}

std::vector<fs::path> sync_teacher_files(const std::string& course_name, std::int64_t year) {
  shell::Path sub = course_subpath(course_name, year);
  sub.directory.push_back("teacher");
  SyncOptions o;
  o.delete_spare_p = true;
  return sync(sub, o);
}

std::vector<fs::path> sync_patches(const std::string& patch_file_type) {
  SyncOptions o;
  // The patches and their detached signatures.
  o.types = std::vector<std::string>{patch_file_type, "sig"};
  o.delete_spare_p = true;
  // The check needs each patch together with its signature, so both types must stay in the list
  // above.
  o.signed_pairs = SignedPairs{patch_file_type, "program patch", shell::patch_signature_problem};
  // The patches that brought this computer to its highest version stay until newer ones replace them.
  o.kept_spare = shell::patch_files_kept_by_the_floor();
  return sync(shell::Path::relative("patches/"), o);
}

std::vector<fs::path> sync_root() {
  SyncOptions o;
  // Courses and patches have their own functions with other options; without these exceptions this
  // pass over the whole root would cover them too.
  o.exceptions = {shell::courses_directory_name, "minimal-version.txt", "patches/"};
  o.delete_spare_p = true;
  return sync(shell::Path{}, o);
}

}  // namespace net
