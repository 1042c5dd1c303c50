// vx-make-teacher-file: writes a teacher file for a password read without echo. The file holds the
// password's hash only; put it as "teacher" into the program's application-data directory.
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "model/courses/teacher_password.h"
#include "shell/version.h"

namespace fs = std::filesystem;

namespace {

// Turns a password into a salted hash and leaves it as one line in the named file. Arguments are
// settled first, so a usage error exits with 2 before any prompt; later failures that are caught
// exit with 1. The password passes from read_secret_line to teacher_password_hash and is wiped
// before the output file is opened. Prompts and messages go to stderr, while help and version text
// asked for go to stdout.
const char* kUsage =
    "Usage: vx-make-teacher-file [--salt TEXT] FILE\n"
    "Asks for the teacher password twice (not shown) and writes its hash to FILE.\n"
    "Without a terminal the password is the first line of standard input.\n"
    "  --salt TEXT   the password salt setting of the computers that will use the file\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

// One line from the terminal with echo switched off; from standard input when there is none.
std::optional<std::string> read_secret_line(const char* prompt) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only ECHO is cleared, so line editing such as backspace still works while typing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops keys typed before echo went off, so they cannot slip into the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Restored before the end-of-input return below, or the shell would be left without echo.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!got) return std::nullopt;
  // A piped line ending in CRLF would otherwise hash differently: "abc\r" becomes "abc". An empty
  // line is still returned as a value, not as nullopt.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// sodium_memzero is not optimised away as a plain memset may be. The length stays, so the string
// then holds zero bytes.
void wipe(std::string& secret) { sodium_memzero(secret.data(), secret.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (shell::asks_for_version(argc, argv)) {
    std::fputs(shell::version_text("vx-make-teacher-file").c_str(), stdout);
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string salt(courses::kDefaultTeacherPasswordSalt);
  std::optional<fs::path> output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i] == "--salt" && i + 1 < args.size()) {
      // A trailing --salt with no value skips this branch and ends as an unexpected argument.
      salt = args[++i];
    } else if (!output && !args[i].empty() && args[i][0] != '-') {
      output = fs::path(args[i]);
    } else {
      std::fprintf(stderr, "vx-make-teacher-file: unexpected argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  if (!output) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (salt.empty()) {
    std::fputs("vx-make-teacher-file: the salt must not be empty.\n", stderr);
    return 2;
  }

  std::optional<std::string> password = read_secret_line("Teacher password: ");
  if (!password) {
    std::fputs("vx-make-teacher-file: no password given; nothing written.\n", stderr);
    return 1;
  }
  if (isatty(STDIN_FILENO)) {
    std::optional<std::string> again = read_secret_line("Once more: ");
    // Compared before either copy is wiped; end of input at the second prompt counts as a
    // mismatch.
    const bool same = again && *again == *password;
    if (again) wipe(*again);
    if (!same) {
      wipe(*password);
      std::fputs("vx-make-teacher-file: the passwords differ; nothing written.\n", stderr);
      return 1;
    }
  }
  std::optional<std::string> hash = courses::teacher_password_hash(*password, salt);
  wipe(*password);
  if (!hash) {
    std::fputs("vx-make-teacher-file: the hash could not be computed (not enough memory?).\n", stderr);
    return 1;
  }

  // Written whole or not at all: a temporary file beside the target, then renamed over it.
  const fs::path temporary = output->parent_path() / ("." + output->filename().string() + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *hash << '\n';
    // Closing flushes the buffer, so a full disk shows up in the test below.
    out.close();
    if (!out) {
      std::fprintf(stderr, "vx-make-teacher-file: cannot write %s\n", temporary.string().c_str());
      std::error_code ec;
      fs::remove(temporary, ec);
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(temporary, *output, ec);
  if (ec) {
    std::fprintf(stderr, "vx-make-teacher-file: cannot write %s: %s\n", output->string().c_str(), ec.message().c_str());
    // This call overwrites ec, so the rename error has to be printed first.
    fs::remove(temporary, ec);
    return 1;
  }
  std::fprintf(stderr, "vx-make-teacher-file: wrote %s\n", output->string().c_str());
  return 0;
}
