/*
 * Runs a shell command line with its three standard streams redirected to files in a scratch
 * folder, then reads both output files back whole. A second run in the same folder overwrites the
 * files of the first.
 */
#include "support/child_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string shell_quote(const std::string& word) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes the quoting, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ChildRun run_child(const std::string& command, const std::string& input, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  const std::filesystem::path in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
  std::ofstream(in, std::ios::binary) << input;
  const std::string line = command + " <" + shell_quote(in.string()) + " >" + shell_quote(out.string()) + " 2>" +
                           shell_quote(err.string());
  ChildRun r;
  const int raw = std::system(line.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

}  // namespace testing_support
