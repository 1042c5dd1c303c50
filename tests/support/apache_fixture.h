#pragma once
// A real Apache httpd on 127.0.0.1 serving a folder (tools/serve-sample.sh): started on a free high
// port, answering before the constructor returns, stopped by the destructor. A watchdog process
// stops it too when the test process dies without running the destructor, so no httpd outlives a
// test.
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
  // Stops the server now (a server that went away in the middle of a test).
  void stop();

 private:
  int port_ = 0;
  std::string state_;
  int watchdog_pipe_ = -1;
  int watchdog_pid_ = -1;
};

}  // namespace testing_support
