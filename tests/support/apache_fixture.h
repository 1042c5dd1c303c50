#pragma once
// A real Apache httpd on 127.0.0.1 serving a folder (configured by tools/serve-sample.sh prepare):
// started on a free high port, answering before the constructor returns, stopped by the destructor.
// Apache runs as the child of a watchdog process that stops and reaps it when the destructor runs
// or the test process dies, so no httpd (nor its zombie) outlives a test.
#include <filesystem>
#include <string>

namespace testing_support {

class ApacheServer {
 public:
  // `docroot` is served as "/"; the course tree lies in its "varnix/" folder.
  explicit ApacheServer(const std::filesystem::path& docroot);
  ~ApacheServer();
  ApacheServer(const ApacheServer&) = delete;
  ApacheServer& operator=(const ApacheServer&) = delete;

  int port() const { return port_; }
  std::string host_and_port() const { return "127.0.0.1:" + std::to_string(port_); }
  // Stops the server now (a server that went away in the middle of a test). Its port is free
  // again, so another test's server may take it: a test that needs "no server" points the program
  // at a RefusingPort instead of this port.
  void stop();

 private:
  int port_ = 0;
  std::string state_;
  int watchdog_pipe_ = -1;
  int watchdog_pid_ = -1;
};

// A port on 127.0.0.1 that refuses every connection for as long as this object lives: a socket
// bound to it that never listens, so no other server can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
