#include "support/apache_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "shell/build_settings.h"
#include "support/temp_env.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// The script of the source tree this test was built from (VX_SOURCE_DIR when CTest sets it).
std::string script() {
  fs::path p = source_dir() / "tools" / "serve-sample.sh";
  if (!fs::exists(p)) p = fs::path(shell::build::kSourceDir) / "tools" / "serve-sample.sh";
  return p.string();
}

// Apache's workers run as an unprivileged user when the tests run as root: the tree must be
// readable by everyone.
void make_readable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink()) continue;
    auto extra = it->is_directory() ? fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec
                                    : fs::perms::group_read | fs::perms::others_read;
    fs::permissions(it->path(), extra, fs::perm_options::add, ec);
  }
  // and every folder above it must be passable
  for (fs::path p = root.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
}

}  // namespace

ApacheServer::ApacheServer(const fs::path& docroot) {
  make_readable(docroot);
  std::string command = "'" + script() + "' start '" + docroot.string() + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("cannot run " + script());
  char line[4096] = {0};
  bool got = std::fgets(line, sizeof line, out) != nullptr;
  int status = ::pclose(out);
  if (!got || status != 0) throw std::runtime_error("Apache httpd did not start (" + command + ")");
  std::istringstream in(line);
  in >> port_ >> state_;
  if (port_ <= 0 || state_.empty()) throw std::runtime_error(std::string("unexpected output: ") + line);

  // The watchdog waits for the end of the pipe: the destructor closing it, or the process dying.
  std::string sh = script();
  std::vector<char*> argv = {const_cast<char*>("/bin/bash"), sh.data(), const_cast<char*>("stop"), state_.data(),
                             nullptr};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != fds[0]) ::close(fd);  // other servers' watchdog pipes must not stay open here
    char c;
    while (::read(fds[0], &c, 1) != 0) {
    }
    ::setsid();
    ::execv("/bin/bash", argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  watchdog_pipe_ = fds[1];
  watchdog_pid_ = pid;
}

void ApacheServer::stop() {
  if (watchdog_pipe_ < 0) return;
  ::close(watchdog_pipe_);
  watchdog_pipe_ = -1;
  int status = 0;
  ::waitpid(watchdog_pid_, &status, 0);
  watchdog_pid_ = -1;
}

ApacheServer::~ApacheServer() { stop(); }

}  // namespace testing_support
