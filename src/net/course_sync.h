#pragma once
// The mirror runs of the system that belong to the network layer: the student's starting files,
// the teacher files, and the start-up runs (program patches, everything but courses).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/metadata_line.h"
#include "net/sync.h"

namespace net {

// What the student-file run needs of a course.
struct StudentFilesCourse {
  std::string name;
  std::int64_t year = 0;
  std::optional<std::int64_t> current_lecture;
  RenameList rename_files;  // RENAME-FILES
};

// Where the run reads and writes; the defaults come from the path model. `local` is asked again
// after the restart took the default user directory.
struct StudentFilesPlaces {
  std::function<shell::Path()> remote;                    // COURSE-STUDENT-REMOTE-PATH
  std::function<shell::Path()> local;                     // COURSE-STUDENT-LOCAL-PATH
  std::function<std::optional<shell::Path>()> user_path;  // the preference "User Path" (none: default)
  std::function<void()> reset_user_path;           // RESET-LOCAL-STUDENT-PATH
};
StudentFilesPlaces default_student_files_places(const StudentFilesCourse& course,
                                                std::function<std::optional<shell::Path>()> user_path_preference);

// The restart USE-DEFAULT-USER-DIRECTORY-LOCATION: the handler answers true to invoke it (forget
// the user's own location and run again), false to let the condition pass.
using RootMissingHandler = std::function<bool(const TargSyncRootDoesNotExist&)>;

inline constexpr const char* kDifferentYearWarning =
    "Renaming file ~s to ~s because it belongs to the course from a different year. The current version will be downloaded. ";
// The same rename when the file's first line names no year: what was found there is said instead.
inline constexpr const char* kNoYearLineWarning =
    "Renaming file ~s to ~s because its first line does not say which year's course it belongs to. The current version will be downloaded. ";
inline constexpr const char* kDamagedYearLineWarning =
    "Renaming file ~s to ~s because the course information in its first line is damaged (no year can be read from it). The current version will be downloaded. ";

// DOWNLOAD-STUDENT-FILES.
std::vector<fs::path> download_student_files(const StudentFilesCourse& course, const StudentFilesPlaces& places,
                                             const RootMissingHandler& use_default_location = {});
// STUDENT-FILE-EXISTS: keep a file of the course's year; rename one of another year with its year
// as suffix.
IfExistsDecision student_file_exists(const StudentFilesCourse& course, const fs::path& existing);
// STUDENT-FILE-WANTED-P: files of later lectures are not downloaded yet.
bool student_file_wanted_p(const StudentFilesCourse& course, const shell::Path& source, std::istream& text);

// SYNC-TEACHER-FILES (the mirror run; the progress dialog around it is the caller's).
std::vector<fs::path> sync_teacher_files(const std::string& course_name, std::int64_t year);

// The start-up runs: "patches/" with only patch files, and the server root but courses.
inline constexpr const char* kDefaultPatchFileType = "wpatch06";
std::vector<fs::path> sync_patches(const std::string& patch_file_type = kDefaultPatchFileType);
std::vector<fs::path> sync_root();

// COURSE-SUBPATH of a course: "courses/<year>/<name>/" (the name checked as one path component).
shell::Path course_subpath(const std::string& course_name, std::int64_t year);

}  // namespace net
