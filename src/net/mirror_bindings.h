#pragma once
// The mirror runs and the network switch offered to Lisp in package MODEL (mirror.lisp).
#include <filesystem>
#include <functional>
#include <vector>

#include "embedded/value.h"

namespace net {
void install_mirror_lisp_bindings();

// A mirror run's result for Lisp: the written files as namestrings, or :ABORTED after an abort;
// an HTTP error status crosses as the Lisp condition MODEL:HTTP-ERROR-CONDITION.
embedded::Value run_mirror(const std::function<std::vector<std::filesystem::path>()>& run);
}  // namespace net
