/*
 * Fetches files from the course server with HTTP/1.0 GET requests over a non-blocking socket.
 * url_open checks the path, connects a UrlStream, sends the request and reads status line and
 * headers; the url_read functions then take the body from the same stream, so this order must be
 * kept. Line and body reads share one buffer, and wait_for stands before the sends and receives to
 * enforce the deadline and a minimum rate. Transport failures are thrown as SocketError,
 * unacceptable replies as HttpError or HttpErrorCondition.
 */
#include "net/http.h"

#include "net/progress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace utils {

namespace {

std::string errno_text(const std::string& what, int err) { return what + ": " + std::strerror(err) + ". "; }

// A signal restarts the wait with the full timeout. Both callers pass at most 1000 ms, so the
// restart costs little and the value fits an int.
int poll_one(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// Read when a UrlStream is built, so a new limit applies to later requests and not to the deadline
// of a running one.
std::atomic<long long> deadline_ms{std::chrono::milliseconds(kDefaultRequestDeadline).count()};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string upcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

HttpErrorCondition::HttpErrorCondition(shell::Path path, int status_code, std::string status_text)
    : path_(std::move(path)), status_code_(status_code), status_text_(std::move(status_text)) {
  // Built from the members, because the parameters they came from have been moved from.
  message_ = "HTTP error " + std::to_string(status_code_) + " " + status_text_ + " for " + path_s(path_) + ". ";
}

// Quotes and backslashes get a backslash in front: a"b becomes "a\"b".
std::string quote_s(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string path_s(const shell::Path& path) { return "#P" + quote_s(path.namestring()); }

// Splits at the last dot: "a.tar.gz" gives "a.tar" and "gz". A name whose only dot comes first,
// such as ".emacs", has no type, while "a." has an empty one, which is not the same as none.
std::pair<std::string, std::optional<std::string>> split_file_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), std::nullopt};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

void set_request_deadline(std::chrono::milliseconds limit) { deadline_ms.store(limit.count()); }
std::chrono::milliseconds request_deadline() { return std::chrono::milliseconds(deadline_ms.load()); }

// ---------------------------------------------------------------------------------------------
// The connection

UrlStream::UrlStream(const std::string& host, int port, std::string target)
    : target_(std::move(target)),
      deadline_(std::chrono::steady_clock::now() + request_deadline()),
      window_start_(std::chrono::steady_clock::now()),
      buffer_(16 * 1024) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) throw SocketError("Cannot resolve host " + quote_s(host) + ": " + gai_strerror(gai) + ". ");
  std::string last_error = "no address";
  // The addresses are tried in the resolver's order until one connects; last_error keeps only the
  // latest failure for the final message.
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    // On a non-blocking socket connect returns at once with EINPROGRESS, which lets
    // wait_for_connect limit the wait.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r < 0 && errno == EINPROGRESS) {
      int p = wait_for_connect(fd);
      if (p == 0) {
        last_error = "connection timed out";
        ::close(fd);
        continue;
      }
      // A socket also becomes writable when connecting failed, so the real result is fetched from
      // SO_ERROR and put into errno for the message below.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      r = err == 0 ? 0 : -1;
      errno = err;
    }
    if (r < 0) {
      last_error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    fd_ = fd;
  }
  ::freeaddrinfo(found);
  // The destructor does not run when a constructor throws, but nothing leaks: the failed sockets
  // were closed in the loop and fd_ is still -1.
  if (fd_ < 0) throw SocketError("Cannot connect to " + host + ":" + service + ": " + last_error + ". ");
}

int UrlStream::wait_for_connect(int fd) const {
  using namespace std::chrono;
  const auto start = steady_clock::now();
  // Each address gets its own connect timeout, but together they cannot outlast the request
  // deadline. A result of 0 means time ran out.
  const auto until = std::min(deadline_, start + kConnectTimeout);
  for (;;) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now());
    if (left.count() <= 0) return 0;
    if (int p = poll_one(fd, POLLOUT, std::min(left, milliseconds(1000))); p != 0) return p;
    const auto waited = duration_cast<seconds>(steady_clock::now() - start);
    if (!target_.empty() && waited >= kStallShownAfter)
      progress::message("The course server does not answer " + target_ + " (" + std::to_string(waited.count()) +
                        " s without a connection)\u2026");
  }
}

UrlStream::UrlStream(UrlStream&& other) noexcept
    : fd_(other.fd_),
      target_(std::move(other.target_)),
      deadline_(other.deadline_),
      window_start_(other.window_start_),
      window_bytes_(other.window_bytes_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_) {
  // The descriptor now has a single owner; otherwise the destructor of the moved-from stream would
  // close the connection in use.
  other.fd_ = -1;
}

UrlStream::~UrlStream() { close_abort(); }

// Returns once the socket is ready and throws when the request is too slow. Two limits apply: the
// fixed deadline of the whole request, and a minimum of received bytes per window, which catches a
// server that sends a trickle.
void UrlStream::wait_for(short events, const char* doing) {
  using namespace std::chrono;
  const auto waiting_since = steady_clock::now();
  for (;;) {
    const auto now = steady_clock::now();
    // Each window of kProgressWindow must bring kMinProgressBytes, or the request has stalled.
    if (now - window_start_ >= kProgressWindow) {
      if (window_bytes_ < kMinProgressBytes)
        throw SocketError(std::string("Timeout while ") + doing + " (less than " + std::to_string(kMinProgressBytes / 1024) +
                          " KB in " + std::to_string(kProgressWindow.count()) + " s). ");
      window_start_ = now;
      window_bytes_ = 0;
    }
    const auto left = duration_cast<milliseconds>(deadline_ - now);
    if (left.count() <= 0)
      throw SocketError(std::string("Timeout while ") + doing + " (the request took longer than " +
                        std::to_string(request_deadline().count() / 1000) + " s). ");
    // Short slices, so that a stalled request is shown while it waits and the window is judged.
    const auto window_left = duration_cast<milliseconds>(kProgressWindow - (now - window_start_));
    // With 5 s to the deadline and 300 ms left in the window the slice is 300 ms. The lower bound
    // of 1 ms prevents a busy loop when the remainder is rounded down to 0.
    const milliseconds slice = std::max(milliseconds(1), std::min({milliseconds(1000), left, window_left}));
    // A poll error also ends the wait; the send or recv that follows then reports it.
    if (poll_one(fd_, events, slice) != 0) return;
    const auto waited = duration_cast<seconds>(steady_clock::now() - waiting_since);
    if (!target_.empty() && waited >= kStallShownAfter) {
      progress::message("The course server keeps " + target_ + " waiting (" + std::to_string(waited.count()) +
                        " s without an answer)\u2026");
    }
  }
}

void UrlStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    wait_for(POLLOUT, "sending the request");
    // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a SIGPIPE
    // that would end the process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // Readiness is only a hint, so EAGAIN leads back to wait_for and its time limits.
      if (errno == EINTR || errno == EAGAIN) continue;
      throw SocketError(errno_text("Connection lost while sending", errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Overwrites the buffer, so it may be called only when pos_ has reached end_. False means end of
// stream or a closed socket.
bool UrlStream::fill() {
  if (fd_ < 0) return false;
  for (;;) {
    wait_for(POLLIN, "reading from the course server");
    ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw SocketError(errno_text("Connection lost", errno));
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    note_received(end_);
    return n > 0;
  }
}

int UrlStream::get() {
  if (pos_ == end_ && !fill()) return -1;
  // The unsigned conversion keeps the byte 0xFF, returned as 255, apart from the -1 for end of
  // stream.
  return static_cast<unsigned char>(buffer_[pos_++]);
}

std::size_t UrlStream::read(char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // With the 16384-byte buffer empty, a read of 40000 bytes receives directly until fewer than
    // 16384 are missing; the rest passes through the buffer. Buffered bytes must go out first, or
    // the data would be out of order.
    if (pos_ == end_ && n - done >= buffer_.size() && fd_ >= 0) {
      // A large read goes straight into the caller's memory.
      wait_for(POLLIN, "reading from the course server");
      ssize_t got = ::recv(fd_, out + done, n - done, 0);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw SocketError(errno_text("Connection lost", errno));
      }
      if (got == 0) break;
      note_received(static_cast<std::size_t>(got));
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (pos_ == end_ && !fill()) break;
    std::size_t take = std::min(n - done, end_ - pos_);
    std::memcpy(out + done, buffer_.data() + pos_, take);
    pos_ += take;
    done += take;
  }
  // Less than n is returned only at the end of the stream, so callers detect a cut-off body by
  // comparing the count.
  return done;
}

void UrlStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UrlStream::close_abort() {
  if (fd_ < 0) return;
  // Lingering for zero seconds makes close drop the connection with a reset instead of an orderly
  // shutdown, so an abandoned transfer ends at once.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd_);
  fd_ = -1;
}

std::pair<std::string, int> split_host_port(const std::string& host) {
  auto colon = host.rfind(':');
  // No colon, or a last colon inside brackets as in "[::1]", means no port was given.
  // "localhost:8080" gives "localhost" and 8080.
  if (colon == std::string::npos || host.find(']', colon) != std::string::npos) return {host, 80};
  std::string port_text = host.substr(colon + 1);
  int port = 0;
  for (char c : port_text) {
    // The range is tested before the next digit is added, so a long run of digits cannot overflow
    // the int; the test after the loop covers the last digit.
    if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) throw HttpError("Invalid port in host " + quote_s(host) + ". ");
    port = port * 10 + (c - '0');
  }
  if (port_text.empty() || port == 0 || port > 65535) throw HttpError("Invalid port in host " + quote_s(host) + ". ");
  return {host.substr(0, colon), port};
}

// ---------------------------------------------------------------------------------------------
// Lines, status and header fields

std::optional<std::string> read_line_universal(UrlStream& stream, bool eof_error_p,
                                               std::optional<std::string> eof_value) {
  std::string line;
  int c = stream.get();
  // Only an end of stream before the first byte counts as the end; a last line without a
  // terminator is returned as a normal line.
  if (c < 0) {
    if (eof_error_p) throw SocketError("End of stream while reading a line. ");
    return eof_value;
  }
  while (c >= 0 && c != '\r' && c != '\n') {
    // Keeps a reply without line breaks from filling the memory.
    if (line.size() >= kMaxLineBytes) throw HttpError("Line longer than " + std::to_string(kMaxLineBytes) + " bytes in the reply. ");
    line += static_cast<char>(c);
    c = stream.get();
  }
  // LF, CR LF and a lone CR each end a line. The byte after a CR has to be read to tell the last
  // two apart.
  if (c == '\r') {
    int next = stream.get();
    if (next >= 0 && next != '\n') {
      stream.unget();  // not CR LF: the byte belongs to the next line
    }
  }
  return line;
}

std::pair<int, std::string> response_status_line(std::string_view line) {
  // For "HTTP/1.0 404 Not Found" the rest starts at the blank, the digits give 404, and the text
  // after the next blank is "Not Found". The protocol version is not checked.
  auto blank = line.find(' ');
  std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank);
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  std::size_t digits_start = i;
  long long code = 0;
  while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
    // The value stops growing at six digits and so fits an int, while the index still passes over
    // the remaining digits.
    if (code < 100000) code = code * 10 + (rest[i] - '0');
    ++i;
  }
  if (i == digits_start) throw HttpError("Invalid status line: " + quote_s(line) + ". ");
  // The text is everything after the character that ended the integer.
  std::string text = i < rest.size() ? std::string(rest.substr(i + 1)) : std::string();
  return {static_cast<int>(code), text};
}

HeaderValue parse_hfield(const std::string& name, std::string_view value) {
  if (name == "CONTENT-LENGTH") {
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    std::size_t start = i;
    std::int64_t n = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
      // Tested before multiplying, so n cannot overflow; the check after the loop catches a limit
      // crossed by the last digit.
      if (n > kMaxBodyBytes) throw HttpError("Content-Length " + quote_s(value) + " exceeds the limit of " + std::to_string(kMaxBodyBytes) + " bytes. ");
      n = n * 10 + (value[i] - '0');
      ++i;
    }
    std::size_t end = i;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    // Only blanks may surround the digits, so "-5", "12 34" and an empty value are refused.
    if (end == start || i != value.size()) throw HttpError("Invalid Content-Length: " + quote_s(value) + ". ");
    if (n > kMaxBodyBytes) throw HttpError("Content-Length " + quote_s(value) + " exceeds the limit of " + std::to_string(kMaxBodyBytes) + " bytes. ");
    return n;
  }
  if (name == "CONTENT-TYPE") {
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    std::size_t start = i;
    // Parameters are cut off: " text/html; charset=utf-8" becomes "TEXT/HTML".
    while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i])) &&
           std::string_view("();\"'`,").find(value[i]) == std::string_view::npos)
      ++i;
    return upcase(value.substr(start, i - start));
  }
  // Other values stay as received, including the blank after the colon.
  return std::string(value);
}

HeaderField header_field(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) throw HttpError("Invalid header: " + quote_s(line) + ". ");
  // Header names ignore case in HTTP; storing them in upper case lets header_val and parse_hfield
  // compare exactly.
  std::string name = upcase(line.substr(0, colon));
  return {name, parse_hfield(name, line.substr(colon + 1))};
}

HeaderFields parse_header_fields(UrlStream& stream) {
  HeaderFields fields;
  for (;;) {
    // The end of the stream yields an empty line and so ends the header just as the blank line
    // does.
    std::string line = *read_line_universal(stream, false, std::string());
    if (line.empty()) return fields;
    // Together with the line limit this bounds the memory that a header can take.
    if (fields.size() >= kMaxHeaderFields) throw HttpError("Too many header fields in the reply. ");
    fields.push_back(header_field(line));
  }
}

// The name must be given in upper case. With duplicate fields the first one wins, and the pointer
// is valid only as long as the fields are.
const HeaderValue* header_val(const HeaderFields& fields, std::string_view name) {
  for (const HeaderField& f : fields)
    if (f.name == name) return &f.value;
  return nullptr;
}

std::optional<std::int64_t> content_length(const HeaderFields& fields) {
  const HeaderValue* v = header_val(fields, "CONTENT-LENGTH");
  if (!v) return std::nullopt;
  // The variant holds an integer here because parse_hfield stores one for this name or throws.
  return std::get<std::int64_t>(*v);
}

// ---------------------------------------------------------------------------------------------
// The request

std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // isalnum depends on the locale, so the range test keeps bytes from 0x80 up encoded: the UTF-8
    // bytes C3 A4 become "%C3%A4".
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string encode_uri_path(const shell::Path& path) {
  std::string target;
  // Each component is encoded by itself, so a slash within a name becomes "%2F" and cannot act as
  // a separator. Directories "courses" and "2023" with the name "a b.lisp" give
  // "/courses/2023/a%20b.lisp"; an empty name leaves the final slash.
  for (const std::string& d : path.directory) target += "/" + percent_encode(d);
  target += "/";
  if (!path.name.empty()) {
    auto [stem, type] = split_file_name(path.name);
    target += percent_encode(stem);
    if (type) {
      // The file type goes out as it is; a control character in it would end the request line.
      for (unsigned char c : *type)
        if (is_control(c) || c == ' ')
          throw HttpError("Invalid character in the file type of " + path_s(path) + ". ");
      target += "." + *type;
    }
  }
  return target;
}

void send_get_request(UrlStream& stream, const shell::Path& path, const std::string& host) {
  // A line break in the host would end the Host line early, and a blank is not valid there.
  for (unsigned char c : host)
    if (is_control(c) || c == ' ') throw HttpError("Invalid host " + quote_s(host) + ". ");
  // An HTTP/1.0 request asks for a reply without chunked coding, so the body readers need only a
  // length or the end of the connection.
  std::string request = "GET " + encode_uri_path(path) + " HTTP/1.0\r\n";
  request += "Host: " + host + "\r\n";
  request += "\r\n";
  stream.write_all(request);
}

StatusAndHeaders parse_status_and_headers(UrlStream& stream, const shell::Path& path, bool errorp) {
  StatusAndHeaders out;
  std::string line = *read_line_universal(stream);
  auto [code, text] = response_status_line(line);
  // Thrown before the header fields are read. With errorp false the code is handed to the caller,
  // and the headers are still parsed.
  if (code >= 400 && errorp) throw HttpErrorCondition(path, code, text);
  out.status_code = code;
  out.status_text = text;
  out.headers = parse_header_fields(stream);
  return out;
}

OpenUrl url_open(const shell::Path& path, bool errorp) {
  if (path.host.empty()) throw HttpError("Missing host component: " + path_s(path) + ". ");
  // The client talks to the course server and nothing else.
  if (path.host != shell::server_host_and_port())
    throw HttpError("Not the course server: " + path_s(path) + ". ");
  auto [host, port] = split_host_port(path.host);
  encode_uri_path(path);  // a target that cannot be sent is refused before connecting
  UrlStream stream(host, port, path.url_path());
  send_get_request(stream, path, host);
  StatusAndHeaders sh = parse_status_and_headers(stream, path, errorp);
  // The open connection passes to the caller, positioned at the first body byte. If an earlier
  // step throws, the stream's destructor closes the socket.
  return OpenUrl{std::move(stream), std::move(sh.headers), sh.status_code, std::move(sh.status_text)};
}

namespace {
void require_ok_status(const OpenUrl& open, const shell::Path& path) {
  // Stricter than the check in parse_status_and_headers: a 301 or 204 passes there but is refused
  // here, since its body is not the file.
  if (open.status_code != 200) throw HttpErrorCondition(path, open.status_code, open.status_text);
}
}  // namespace

std::string url_read_string(const shell::Path& path) {
  return with_open_url(path, [&](OpenUrl& open) {
    require_ok_status(open, path);
    std::string body;
    if (auto length = content_length(open.headers)) {
      // The size is bounded, because parse_hfield has refused any length above kMaxBodyBytes.
      body.resize(static_cast<std::size_t>(*length));
      std::size_t got = open.stream.read(body.data(), body.size());
      if (got != body.size())
        throw SocketError("Connection closed after " + std::to_string(got) + " of " + std::to_string(*length) +
                          " bytes of " + path_s(path) + ". ");
    } else {
      // Without a length the body ends where the server closes the connection, so a transfer cut
      // off by an orderly close cannot be told from a complete one.
      char chunk[16 * 1024];
      for (;;) {
        std::size_t got = open.stream.read(chunk, sizeof chunk);
        if (got == 0) break;
        // Checked before appending, so the string never grows beyond the limit.
        if (body.size() + got > static_cast<std::size_t>(kMaxBodyBytes))
          throw HttpError("The body of " + path_s(path) + " exceeds the limit of " + std::to_string(kMaxBodyBytes) + " bytes. ");
        body.append(chunk, got);
      }
    }
    return body;
  });
}

std::vector<std::uint8_t> url_read_vector(const shell::Path& path) {
  return with_open_url(path, [&](OpenUrl& open) {
    require_ok_status(open, path);
    auto length = content_length(open.headers);
    // A length is required here, unlike in url_read_string, so that a file that arrives short is
    // always noticed.
    if (!length) throw HttpError("content-length is NIL in url " + path_s(path));
    std::vector<std::uint8_t> body(static_cast<std::size_t>(*length));
    std::size_t got = open.stream.read(reinterpret_cast<char*>(body.data()), body.size());
    if (got != body.size())
      throw SocketError("Connection closed after " + std::to_string(got) + " of " + std::to_string(*length) +
                        " bytes of " + path_s(path) + ". ");
    return body;
  });
}

}  // namespace utils
