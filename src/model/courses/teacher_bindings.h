#pragma once
// What teacher mode needs from C++: asking for the password (a window, or the terminal) and the
// password hash, offered to Lisp as %TEACHER-PASSWORD-HASH and %TEACHER-HASH-EQUAL-P.
#include <functional>
#include <optional>
#include <string>

namespace courses {

// Asks for the teacher password ("Enter password:"); nullopt when the user cancels. Called on the
// thread that waits for the evaluation (the GUI thread in the program).
using TeacherPasswordPrompt = std::function<std::optional<std::string>()>;
// Without a prompt the password counts as not given.
void set_teacher_password_prompt(TeacherPasswordPrompt prompt);

void install_teacher_bindings();

}  // namespace courses
