#pragma once
// The sample course for benchmarks: laid out as served, used as the local mirror (no server), with
// the demo key that signs its library trusted. Call after the Lisp system is booted.
#include <filesystem>
#include <optional>
#include <string>

namespace bench_support {

// A private home below the temporary folder (HOME and the XDG folders point into it, so a bench
// never touches the user's preferences or mirror), then the Lisp system booted with the program's
// modules and bindings. The home, or nothing (with the reason on standard error).
std::optional<std::filesystem::path> boot_in_private_home(int argc, char** argv, const std::string& name);

// Lays the sample out below `home` and points the course places at it. False when that fails.
bool use_sample_course_as_mirror(const std::filesystem::path& home);

}  // namespace bench_support
