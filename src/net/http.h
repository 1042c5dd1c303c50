#pragma once
// The HTTP/1.0 client of the course server: one connection per call, one GET request, the status
// line and header fields parsed, the body handed back as text or bytes. It knows nothing of
// directories, mirroring or the network switch; failures leave it as exceptions.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/paths.h"

namespace utils {

// Socket failures: cannot connect, connection refused, connection lost, a read that timed out, a
// body that ended early. The network switch reacts to exactly these.
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Malformed replies and bad requests ("Invalid header: ~s. ", "Missing host component: ~s. ", ...).
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// HTTP-ERROR-CONDITION: a status of 400 or above. A serious condition, not an error: it derives from
// std::exception only, so handlers that catch std::runtime_error let it pass.
class HttpErrorCondition : public std::exception {
 public:
  HttpErrorCondition(shell::Path path, int status_code, std::string status_text);
  const shell::Path& path() const { return path_; }
  int status_code() const { return status_code_; }
  const std::string& status_text() const { return status_text_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  shell::Path path_;
  int status_code_;
  std::string status_text_;
  std::string message_;
};

// A header field value: CONTENT-LENGTH as an integer, CONTENT-TYPE as its upper-case token, every
// other field as its raw text (leading blanks included).
using HeaderValue = std::variant<std::int64_t, std::string>;
struct HeaderField {
  std::string name;  // upper case: "CONTENT-LENGTH"
  HeaderValue value;
};
using HeaderFields = std::vector<HeaderField>;

// Limits of what the client accepts from a server.
inline constexpr std::int64_t kMaxBodyBytes = 256LL * 1024 * 1024;
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxHeaderFields = 200;
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kReadTimeout{30};
// Every request ends within this time, however slowly the server keeps sending (a setting, so a
// course on a slow line can be given more).
inline constexpr std::chrono::seconds kDefaultRequestDeadline{300};
void set_request_deadline(std::chrono::milliseconds limit);
std::chrono::milliseconds request_deadline();
// A request that receives fewer than kMinProgressBytes in any kProgressWindow is a timeout: a
// server that trickles holds nobody up for long, a slow but working one is waited for.
inline constexpr std::chrono::seconds kProgressWindow{30};
inline constexpr std::size_t kMinProgressBytes = 4 * 1024;
// A request that has waited this long without a byte is shown in the progress dialog.
inline constexpr std::chrono::seconds kStallShownAfter{3};

// A byte stream over one TCP connection, buffered, with the read timeout. Closing is abortive
// (connection reset) when the stream is destroyed without close(), so an abandoned reply is not
// drained.
class UrlStream {
 public:
  // `target` names the request in the progress dialog while the server keeps it waiting.
  UrlStream(const std::string& host, int port, std::string target = {});
  ~UrlStream();
  UrlStream(UrlStream&& other) noexcept;
  UrlStream& operator=(UrlStream&&) = delete;
  UrlStream(const UrlStream&) = delete;

  void write_all(std::string_view bytes);
  int get();                           // next byte 0..255, or -1 at the end of the stream
  void unget() { --pos_; }             // only right after a get() that returned a byte
  std::size_t read(char* out, std::size_t n);  // up to n bytes; fewer only at the end
  void close();                        // orderly close
  void close_abort();                  // reset

 private:
  bool fill();
  // Waits for `events` within the read timeout and the request's overall deadline.
  void wait_for(short events, const char* doing);
  int wait_for_connect(int fd) const;  // poll's answer for a connection under way; 0 at its timeout
  void note_received(std::size_t n) { window_bytes_ += n; }
  int fd_ = -1;
  std::string target_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point window_start_;
  std::size_t window_bytes_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
};

// The host and port of a remote path's host component "host:port" (port 80 when absent).
std::pair<std::string, int> split_host_port(const std::string& host);

// READ-LINE-UNIVERSAL: one line up to CR, LF, CR LF or the end. Without eof_error_p the end of the
// stream gives eof_value. Bytes are taken one for one as characters.
std::optional<std::string> read_line_universal(UrlStream& stream, bool eof_error_p = true,
                                               std::optional<std::string> eof_value = std::nullopt);
std::pair<int, std::string> response_status_line(std::string_view line);  // RESPONSE-STATUS-LINE
HeaderField header_field(std::string_view line);                          // HEADER-FIELD
HeaderValue parse_hfield(const std::string& name, std::string_view value);  // PARSE-HFIELD
HeaderFields parse_header_fields(UrlStream& stream);                      // PARSE-HEADER-FIELDS
const HeaderValue* header_val(const HeaderFields& fields, std::string_view name);  // HEADER-VAL
std::optional<std::int64_t> content_length(const HeaderFields& fields);

// ENCODE-URI-PATH: "/dir/.../name.type" with directory names and the file name percent-encoded.
// Refuses (HttpError) a target that would contain a control character.
std::string encode_uri_path(const shell::Path& path);
std::string percent_encode(std::string_view text);
void send_get_request(UrlStream& stream, const shell::Path& path, const std::string& host);

struct StatusAndHeaders {
  HeaderFields headers;
  int status_code = 0;
  std::string status_text;
};
StatusAndHeaders parse_status_and_headers(UrlStream& stream, const shell::Path& path,
                                          bool errorp = true);

// URL-OPEN: the open connection with the reply's status and header fields read.
struct OpenUrl {
  UrlStream stream;
  HeaderFields headers;
  int status_code;
  std::string status_text;
};
OpenUrl url_open(const shell::Path& path, bool errorp = true);

// WITH-OPEN-URL: runs `body` on the opened connection and closes it afterwards, abortively when
// the body throws.
template <class Body>
auto with_open_url(const shell::Path& path, Body&& body) {
  OpenUrl open = url_open(path);
  try {
    if constexpr (std::is_void_v<decltype(body(open))>) {
      body(open);
      open.stream.close();
    } else {
      auto result = body(open);
      open.stream.close();
      return result;
    }
  } catch (...) {
    open.stream.close_abort();
    throw;
  }
}

// The body of a 200 reply; any other status is an HttpErrorCondition with that status (a redirect
// or an empty answer is not the file asked for, and its body is never taken for it).
std::string url_read_string(const shell::Path& path);              // URL-READ-STRING (UTF-8 bytes)
std::vector<std::uint8_t> url_read_vector(const shell::Path& path);  // URL-READ-VECTOR

// Lisp's ~s of a text and of a path, for the messages of the client and the mirror.
std::string quote_s(std::string_view text);
std::string path_s(const shell::Path& path);

// A file name split into name and type at its last "." ("lists.lisp" -> lists, lisp); a name
// without "." (or with only a leading one) has no type.
std::pair<std::string, std::optional<std::string>> split_file_name(std::string_view name);

}  // namespace utils
