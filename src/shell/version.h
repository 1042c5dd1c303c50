#pragma once
// The program's version as built, for --version of every command: the base version and the
// internal version before any patch (patches from the course server raise the internal one).
#include <string>
#include <string_view>

#include "shell/build_settings.h"

namespace shell {

// "2.0.200": what the package is versioned by.
inline std::string version_number() {
  return std::string(build::kVersion) + "." + std::to_string(build::kBaseInternalVersion);
}

// True when an argument is --version: it answers before anything starts.
inline bool asks_for_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version") return true;
  return false;
}

// The --version text of COMMAND.
inline std::string version_text(std::string_view command) {
  return std::string(command) + " (VX Varnix) " + version_number() + "\n" +
         "Internal version PR " + std::to_string(build::kBaseInternalVersion) +
         " as built; program patches from the course server raise it.\n";
}

}  // namespace shell
