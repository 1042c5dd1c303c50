/*
 * Builds a randomly named folder tree in the system's temporary directory, points the environment
 * of the whole process at it and deletes it at the end. The variables are not put back, so the
 * object has to outlive whatever reads them.
 */
#include "support/temp_env.h"

#include <cstdlib>
#include <random>
#include <string>

#include "shell/build_settings.h"

namespace testing_support {

TempEnv::TempEnv() {
  std::random_device rd;
  root_ = std::filesystem::temp_directory_path() / ("vx-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(root_ / "home");
  for (const char* d : {"config", "data", "documents", "cache", "runtime"}) std::filesystem::create_directories(root_ / d);
  setenv("HOME", (root_ / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root_ / "documents").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  // Replaces the mode instead of adding to it: a runtime folder must be open to its owner alone.
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
}

TempEnv::~TempEnv() {
  // The error code keeps a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path source_dir() {
  const char* s = std::getenv("VX_SOURCE_DIR");
  return s ? std::filesystem::path(s) : std::filesystem::path(shell::build::kSourceDir);
}

}  // namespace testing_support
