#pragma once
// Runs a program of the build as a child process, as a user would from a shell, and collects what
// it wrote: its exit status, standard output and standard error.
#include <filesystem>
#include <string>

namespace testing_support {

struct ChildRun {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// One word for /bin/sh, quoted so that nothing in it is interpreted.
std::string shell_quote(const std::string& word);

// Runs the shell command line with `input` on standard input; `scratch` holds the redirections.
ChildRun run_child(const std::string& command, const std::string& input, const std::filesystem::path& scratch);

}  // namespace testing_support
