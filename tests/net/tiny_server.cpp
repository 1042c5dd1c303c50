/*
 * Serves canned replies over loopback TCP from one background thread, one connection at a time.
 * The constructor has the socket listening before it starts the thread, which reads each request
 * head, records it under the mutex and sends what the reply callback returns for the target. The
 * destructor raises the stop flag and joins before closing the socket.
 */
#include "net/tiny_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

TinyServer::TinyServer(std::function<TinyReply(const std::string&)> reply) : reply_(std::move(reply)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads back which one.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("tiny server: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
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
    // The 50 ms timeout lets an idle loop notice stop_, which the destructor's join waits for.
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
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters, "/a", are
    // taken.
    if (auto sp = head.find(' '); sp != std::string::npos) target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    TinyReply r = reply_(target);
    std::size_t done = 0;
    while (done < r.bytes.size()) {
      ssize_t n = ::send(fd, r.bytes.data() + done, r.bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (r.reset) {
      // Linger on with zero seconds makes close() send a reset instead of an orderly end.
      linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
  }
}

}  // namespace testing_support
