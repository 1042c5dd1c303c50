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

// Stack size reserved for a worker thread (evaluations recurse deeply and extend their stack);
// only the threads created while reserve_worker_stacks(true) is in force get it, so the garbage
// collector's and the toolkit's threads keep the system's default.
constexpr std::size_t kWorkerStackBytes = 256u * 1024u * 1024u;
void reserve_worker_stacks(bool on);

}  // namespace embedded
