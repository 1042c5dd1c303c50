#pragma once
// The sample course as served: tools/build-sample-tree.sh (vx-course build of every sample course)
// into a folder, which then stands for the local mirror.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "support/temp_env.h"

namespace courses_test {

// Lays the served tree out below `folder` and copies its server root (varnix/) into `mirror`.
inline void lay_out_sample(const std::filesystem::path& folder, const std::filesystem::path& mirror) {
  const auto tools = testing_support::source_dir() / "tools";
  const std::string command =
      "bash '" + (tools / "build-sample-tree.sh").string() + "' '" + folder.string() + "' '" VX_BUILD_DIR "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::create_directories(mirror);
  std::filesystem::copy(folder / "varnix", mirror,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The public key that the sample library is signed with (DEMO ONLY).
inline std::string demo_public_key() {
  std::ifstream in(testing_support::source_dir() / "sample" / "keys" / "DEMO-ONLY-library.pub");
  std::string key;
  in >> key;
  return key;
}

// Where most window tests start: the sample course laid out as the local mirror, its library key
// trusted, and VX1 of this year at lecture 3 the current course.
inline void make_sample_course_current(const std::filesystem::path& folder, const std::filesystem::path& mirror) {
  lay_out_sample(folder, mirror);
  ASSERT_TRUE(courses::add_trusted_library_key(demo_public_key()));
  lisp("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
}

}  // namespace courses_test
