#pragma once
// A private home for one test: HOME and the XDG folders point into a fresh temporary directory, so
// the known folders and the preference store never touch the real user's.
#include <filesystem>

namespace testing_support {

class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The repository's source directory (for sample/ and fixtures).
std::filesystem::path source_dir();

}  // namespace testing_support
