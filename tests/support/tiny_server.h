#pragma once
// A tiny TCP server on 127.0.0.1 for replies Apache does not give: canned or broken responses,
// connections closed in the middle of a body. Each connection reads the request head and hands
// its target to the reply function; the reply decides what is sent and whether the connection is
// then closed normally or reset.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct TinyReply {
  std::string bytes;
  bool reset = false;  // end with a connection reset instead of an orderly close
  int trickle_ms = 0;  // > 0: one byte, then this pause, and so on (a server that never ends)
};

// The whole reply of another server on 127.0.0.1 (Apache) to a GET of `target`: a stand-in that
// relays what it does not fake keeps the real server's listings and files.
TinyReply relay_get(int port, const std::string& target);

class TinyServer {
 public:
  explicit TinyServer(std::function<TinyReply(const std::string& target)> reply);
  ~TinyServer();
  int port() const { return port_; }
  std::string host_and_port() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const;  // the raw request heads received

 private:
  void serve();
  std::function<TinyReply(const std::string&)> reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace testing_support
