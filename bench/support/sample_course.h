#pragma once
// The sample course for benchmarks: laid out as served, used as the local mirror (no server), with
// the demo key that signs its library trusted. Call after the Lisp system is booted.
#include <filesystem>

namespace bench_support {

// Lays the sample out below `home` and points the course places at it. False when that fails.
bool use_sample_course_as_mirror(const std::filesystem::path& home);

}  // namespace bench_support
