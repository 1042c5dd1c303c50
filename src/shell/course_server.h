#pragma once
// The course server of a run: --server, else the preference "MODEL/Course/Server" (a text
// "HOST[:PORT]", for a computer whose course lives elsewhere than the build setting says), else
// the build setting.
#include "shell/start_options.h"

namespace shell {

// Sets the server address the mirror uses; a preference that is no address is said to the user
// and the build setting used.
void use_course_server(const StartOptions& options);

}  // namespace shell
