#pragma once
// User warnings: warnings meant for the user, shown in a message box or collected during start-up.
// One channel for C++ and Lisp: a warning raised on either side reaches the innermost handler.
#include <functional>
#include <string>

namespace model {

// USER-WARN: signals a user warning with the text. When no handler takes it, it is shown by the
// default display (a message box once the GUI exists, standard error before).
void user_warn(const std::string& text);

// COLLECTING-WARNINGS / WITH-USER-WARNING: a scoped handler, innermost first, on this thread.
class UserWarningHandler {
 public:
  explicit UserWarningHandler(std::function<void(const std::string&)> handler);
  ~UserWarningHandler();
  UserWarningHandler(const UserWarningHandler&) = delete;
  UserWarningHandler& operator=(const UserWarningHandler&) = delete;
};

}  // namespace model
