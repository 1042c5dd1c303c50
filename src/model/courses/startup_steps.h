#pragma once
// The course layer's steps of the start-up: MAKE-NEW-COURSE (the current course made and loaded:
// mirrored, namespaces, libraries, automatically loaded files) with the course chosen on the
// command line or, for what is not given, by the preferences.
#include <optional>
#include <string>

#include "net/sync.h"
#include "shell/start_options.h"

namespace courses {

struct CourseChoice {
  std::optional<std::string> name;  // --course
  std::optional<int> year;          // --year
  std::optional<int> lecture;       // --lecture
  // The library sources directory of development mode (its subdirectory NAME/ per course).
  std::optional<std::string> library_sources;
};

// *USE-DEVELOPMENT-LIBRARIES* from the start option, and the library sources directory of
// development mode when one is given (--library-sources).
void set_development_libraries(const shell::StartOptions& options, const std::optional<std::string>& library_sources);

// Fills the start-up's make_new_course step (unless a later layer already did).
void plug_into_startup(const CourseChoice& choice);

// MAKE-NEW-COURSE now (a lecture given keeps the course at it); throws std::runtime_error with the reason when the course cannot be made.
void make_new_course(const CourseChoice& choice, const shell::StartOptions& options);

// TARG-SYNC-ROOT-DOES-NOT-EXIST-HANDLER: the user's own user directory is gone when the student
// files are mirrored. Warns the user and answers true, which takes the restart
// USE-DEFAULT-USER-DIRECTORY-LOCATION (the choice is forgotten and the default user directory used).
inline constexpr const char* kUserDirectoryNotFoundWarning =
    "User file directory not found in location ~s. Switching to the default location.";
bool targ_sync_root_does_not_exist_handler(const net::TargSyncRootDoesNotExist& condition);

}  // namespace courses
