#pragma once
// User warnings: warnings meant for the user, shown in a message box or collected during start-up.
// One channel for C++ and Lisp: a warning raised on either side reaches the innermost handler.
//
// On a thread known to Lisp, user_warn signals through the Lisp condition system (UTILS:USER-WARN),
// so Lisp handlers see it; a UserWarningHandler takes part in the same chain at the place where it
// was installed (between the Lisp frames around it). On other threads only C++ handlers are asked.
#include <functional>
#include <string>

namespace utils {

// USER-WARN: signals a user warning with the text. When no handler takes it, it is shown by the
// default display (a message box once the GUI exists, standard error before).
void user_warn(const std::string& text);

// COLLECTING-WARNINGS / WITH-USER-WARNING: a scoped handler, innermost first, on this thread.
// A handler takes (muffles) every user warning that reaches it.
class UserWarningHandler {
 public:
  explicit UserWarningHandler(std::function<void(const std::string&)> handler);
  ~UserWarningHandler();
  UserWarningHandler(const UserWarningHandler&) = delete;
  UserWarningHandler& operator=(const UserWarningHandler&) = delete;

  // Used by the channel: the innermost handler installed at this boundary depth takes the text.
  static bool offer(const std::string& text, int boundary_depth);
  friend void user_warn(const std::string& text);

 private:
  std::function<void(const std::string&)> handler_;
  int depth_;
  UserWarningHandler* outer_;
};

// DISPLAY-WARNING-NO-MUFFLE: shows the text through the warning display.
void display_warning_no_muffle(const std::string& text);
// The warning display: a message box once the windows exist (the IDE installs it); standard error
// until then. Answers the previous display.
using WarningDisplay = std::function<void(const std::string&)>;
WarningDisplay set_warning_display(WarningDisplay display);

}  // namespace utils

namespace shell {
// USER-WARN's channel to C++ handlers and the warning display, offered to Lisp in package UTILS.
void install_user_warning_bindings();
}  // namespace shell
