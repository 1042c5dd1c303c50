/*
 * Serves scripted replies over loopback TCP from one background thread, which takes connections
 * one after another: it reads the request head, records it, asks the reply function for the bytes,
 * sends them and closes. The reply function therefore runs on that thread, not on the test's. The
 * relay function is a plain blocking client whose result can be returned as such a reply.
 */
#include "support/tiny_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace testing_support {

TinyServer::TinyServer(std::function<TinyReply(const std::string&)> reply) : reply_(std::move(reply)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("tiny server: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket listens and the port is known, because the thread uses the
  // members at once.
  thread_ = std::thread([this] { serve(); });
}

TinyServer::~TinyServer() {
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::vector<std::string> TinyServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TinyServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // Wakes every 50 ms without a connection, so that an idle server notices the stop flag and can
    // be joined.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(head);
    }
    std::string target;
    // Takes the word between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, which
    // gives the 2 characters "/a". A head without a space leaves the target empty.
    if (auto sp = head.find(' '); sp != std::string::npos) target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    TinyReply r = reply_(target);
    std::size_t done = 0;
    while (done < r.bytes.size() && !stop_) {
      const std::size_t chunk = r.trickle_ms > 0 ? 1 : r.bytes.size() - done;
      if (r.trickle_ms > 0 && done > 0) ::poll(nullptr, 0, r.trickle_ms);
      ssize_t n = ::send(fd, r.bytes.data() + done, chunk, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (r.reset) {
      // Lingering for zero seconds makes the close drop the connection with a reset.
      linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
  }
}

TinyReply relay_get(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  TinyReply r;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // Under HTTP/1.0 without keep-alive the server closes after its reply, and that close ends the
    // reading loop below.
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[16384];
    for (int rounds = 0; rounds < 100000; ++rounds) {  // bounded: replies of the test trees are small
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      r.bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return r;
}

}  // namespace testing_support
