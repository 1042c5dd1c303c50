#include "support/apache_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <thread>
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

bool answers(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

void sleep_ms(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000};
  ::nanosleep(&ts, nullptr);
}

}  // namespace

ApacheServer::ApacheServer(const fs::path& docroot) {
  make_readable(docroot);
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string command = "'" + script() + "' prepare '" + docroot.string() + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("cannot run " + script());
    char line[4096] = {0};
    bool got = std::fgets(line, sizeof line, out) != nullptr;
    int status = ::pclose(out);
    if (!got || status != 0) throw std::runtime_error("cannot configure Apache httpd (" + command + ")");
    std::istringstream in(line);
    in >> port_ >> state_;
    if (port_ <= 0 || state_.empty()) throw std::runtime_error(std::string("unexpected output: ") + line);

    // The watchdog is Apache's parent: it waits for the end of the pipe (the destructor closing it,
    // or this process dying), then stops Apache, reaps it and removes the state folder. Everything
    // the children need is made before fork: after it they only make system calls.
    std::string httpd = "/usr/sbin/apache2", conf = state_ + "/httpd.conf";
    std::vector<char*> httpd_argv = {httpd.data(), const_cast<char*>("-f"), conf.data(),
                                     const_cast<char*>("-DFOREGROUND"), nullptr};
    std::vector<char*> rm_argv = {const_cast<char*>("/bin/rm"), const_cast<char*>("-rf"), state_.data(), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();  // outside the test's process group: a kill of the group leaves the watchdog to clean up
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != fds[0]) ::close(fd);  // other servers' watchdog pipes must not stay open here
      pid_t server = ::fork();
      if (server == 0) {
        ::close(fds[0]);
        ::execv(httpd_argv[0], httpd_argv.data());
        ::_exit(127);
      }
      char c;
      while (::read(fds[0], &c, 1) != 0) {
      }
      if (server > 0) {
        ::kill(server, SIGTERM);
        int status;
        for (int i = 0; i < 200 && ::waitpid(server, &status, WNOHANG) == 0; ++i) sleep_ms(25);
        if (::waitpid(server, &status, WNOHANG) == 0) {
          ::kill(server, SIGKILL);
          ::waitpid(server, &status, 0);
        }
      }
      ::execv(rm_argv[0], rm_argv.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    watchdog_pipe_ = fds[1];
    watchdog_pid_ = pid;
    for (int i = 0; i < 200; ++i) {
      if (answers(port_)) return;
      int status;
      if (::waitpid(watchdog_pid_, &status, WNOHANG) != 0) break;
      sleep_ms(25);
    }
    stop();  // the port was taken in the meantime, or Apache would not start: try another port
  }
  throw std::runtime_error("Apache httpd did not start");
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

RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;  // the kernel's choice: a port nobody uses, not even in TIME_WAIT
  socklen_t size = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    throw std::runtime_error("cannot reserve a port");
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace testing_support
