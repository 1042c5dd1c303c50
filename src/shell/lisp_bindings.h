#pragma once
// The shell's C++ operations offered to Lisp (package MODEL, CURRENT-ACADEMIC-YEAR in UTILS):
// the path operations taking and returning namestrings, the preferences store, the DEFPREF
// accessors of the preference table, and the start-up steps. Called once, right after boot.

#include <functional>

namespace shell {

void install_lisp_bindings();
// What %BEEP does: the windows install the system's beep; without windows nothing.
std::function<void()>& beeper();

}  // namespace shell
