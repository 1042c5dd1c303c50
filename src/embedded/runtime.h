#pragma once
// The embedded Lisp system: booted once per process, on the thread that will be the GUI thread.
#include <string>
#include <vector>

#include "embedded/lisp_modules.h"

namespace embedded {

struct BootResult {
  bool ok = false;
  std::string error;  // why booting failed, for the user
};

// Boots the Lisp system with settings fit for a Qt program and initialises the given modules in
// order. Calling it again after a successful boot does nothing.
BootResult boot(int argc, char** argv, const std::vector<LispModule>& modules);
bool is_booted();

// Stack size given to every thread the Lisp system creates (workers recurse deeply).
constexpr std::size_t kWorkerStackBytes = 256u * 1024u * 1024u;

}  // namespace embedded
