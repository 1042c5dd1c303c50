#pragma once
// Moving the user directory for the preferences window: the location's checks and messages are
// the shell's; the copy of the student's files goes through the mirror (file times kept) on the
// progress worker, so the window keeps repainting and the copy can be aborted.
#include <string>

namespace model {

// USER-DIR-DIR: the location the user sees, the folder holding "VX Varnix/".
std::string user_directory_location();
// PANE-USER-DIR-FULL: the user directory a location gives (location + "VX Varnix/"), as text.
std::string user_directory_for_location(const std::string& location);
// True when the two directories are the same, compared without regard to case.
bool same_directory_p(const std::string& a, const std::string& b);
// The current user directory (LOCAL-STUDENT-PATH) as text.
std::string current_user_directory();
bool directory_exists_p(const std::string& directory);
// CORRECT-DIR-P: copying is off, or the new directory is neither the current one nor inside it.
bool correct_user_directory_p(const std::string& location, bool copy);
extern const char* const user_directory_name;  // "VX Varnix", the name without its "/"

struct UserDirectoryChange {
  bool moved = false;
  std::string message;  // for a message box; empty when there is nothing to tell
};
// PREF-SAVE of the User Directory tab: with `copy`, the current user directory is mirrored into
// the new one behind the progress dialog first; a failed or aborted copy leaves the preference as
// it was. The old directory is never changed.
UserDirectoryChange change_user_directory(const std::string& location, bool copy);

}  // namespace model
