#pragma once
// A private home for one test case that gives the process's own back afterwards, so the known
// folders and the preference files of one case never leak into the next.
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_env.h"

namespace shell_testing {

class ScopedHome {
 public:
  ScopedHome() {
    for (const char* v : kVars) {
      const char* value = std::getenv(v);
      saved_[v] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    env_ = std::make_unique<testing_support::TempEnv>();
  }
  ~ScopedHome() {
    env_.reset();
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  const std::filesystem::path& root() const { return env_->root(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path data() const { return root() / "data"; }
  std::filesystem::path config() const { return root() / "config"; }

 private:
  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                          "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"};
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<testing_support::TempEnv> env_;
};

}  // namespace shell_testing
