// The HTTP/1.0 client against a real Apache httpd, and against a tiny local server for the replies
// Apache does not give (LF-only lines, bodies cut short, malformed headers).
#include <gtest/gtest.h>

#include "net/http.h"
#include "net/net_test_util.h"
#include "support/tiny_server.h"
#include "support/apache_fixture.h"

using namespace net_test;
using testing_support::ApacheServer;
using testing_support::TinyReply;
using testing_support::TinyServer;
using utils::HttpError;
using utils::HttpErrorCondition;
using utils::SocketError;

namespace {

// Reads files through the HTTP client and checks both the bytes that arrive and the kind of
// failure raised. Ordinary requests go to an Apache httpd serving a ServedTree, while a TinyServer
// sends replies written out byte by byte. In both cases the server's port is passed to
// set_server_address before the request is made. The tests keep three failures apart:
// HttpErrorCondition for a status other than 200 when a file is read, HttpError for a malformed
// reply or a refused request, and SocketError for a connection that is refused, lost or too slow.
struct ServedTree {
  ScopedDir dir{"docroot"};
  // Request paths begin with /varnix/, so a file must lie below this folder to be found.
  fs::path varnix() const { return dir.path / "varnix"; }
};

// Holds each byte value once, then line ends in mixed order, then 70,000 letters: 70,260 bytes in
// all. A reader that stops at a zero byte, converts line ends or takes a single short read for the
// whole body would return something else.
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + "\r\n\n\r" + std::string(70000, 'x');
}

}  // namespace

TEST(HttpClient, ReadsStatusHeadersTextAndBytesFromApache) {
  ServedTree tree;
  write_text(tree.varnix() / "notes.txt", "first line\nsecond line\n");
  write_text(tree.varnix() / "data.bin", all_bytes());
  ApacheServer apache(tree.dir.path);
  shell::set_server_address("127.0.0.1", apache.port());

  // Opening reads the status and the headers and leaves the body in the stream, which the caller
  // has to close.
  utils::OpenUrl open = utils::url_open(remote_file({}, "notes.txt"));
  EXPECT_EQ(open.status_code, 200);
  EXPECT_EQ(open.status_text, "OK");
  const utils::HeaderValue* type = utils::header_val(open.headers, "CONTENT-TYPE");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::get<std::string>(*type), "TEXT/PLAIN");
  // 11 bytes for the first line and 12 for the second, line breaks included.
  EXPECT_EQ(utils::content_length(open.headers), 23);
  const utils::HeaderValue* server = utils::header_val(open.headers, "SERVER");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(std::get<std::string>(*server).substr(0, 8), " Apache/") << "values keep their leading blank";
  open.stream.close();

  EXPECT_EQ(utils::url_read_string(remote_file({}, "notes.txt")), "first line\nsecond line\n");
  std::vector<std::uint8_t> bytes = utils::url_read_vector(remote_file({}, "data.bin"));
  std::string expected = all_bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(HttpClient, ErrorStatusRaisesHttpErrorConditionWhichIsNotAnError) {
  ServedTree tree;
  fs::create_directories(tree.varnix());
  ApacheServer apache(tree.dir.path);
  shell::set_server_address("127.0.0.1", apache.port());
  shell::Path missing = remote_file({"courses"}, "missing.lisp");
  // Handlers are tried in order, so if the condition were derived from std::runtime_error, the
  // first one would take it and fail the test. Code that catches ordinary errors must therefore
  // handle the condition separately.
  try {
    utils::url_read_string(missing);
    FAIL() << "no condition";
  } catch (const std::runtime_error&) {
    FAIL() << "HttpErrorCondition must not be caught as an error";
  } catch (const HttpErrorCondition& c) {
    EXPECT_EQ(c.status_code(), 404);
    EXPECT_EQ(c.status_text(), "Not Found");
    EXPECT_EQ(c.path(), missing);
  }
  EXPECT_THROW(utils::url_read_vector(missing), HttpErrorCondition);
}

TEST(HttpClient, RedirectIsOpenedButItsBodyIsNeverTakenForTheFile) {
  ServedTree tree;
  fs::create_directories(tree.varnix() / "help");
  ApacheServer apache(tree.dir.path);
  shell::set_server_address("127.0.0.1", apache.port());
  // "help" asked for as a file: Apache redirects to "help/".
  utils::OpenUrl open = utils::url_open(remote_file({}, "help"));
  // url_open hands over the redirect without following it and leaves the judgement to the caller.
  // The two reading functions raise the condition themselves, or the redirect's page would pass
  // for the contents of the file.
  EXPECT_EQ(open.status_code, 301);
  EXPECT_EQ(open.status_text, "Moved Permanently");
  open.stream.close();
  try {
    utils::url_read_string(remote_file({}, "help"));
    FAIL() << "the redirect's page was read as the file";
  } catch (const HttpErrorCondition& c) {
    EXPECT_EQ(c.status_code(), 301);
    EXPECT_EQ(c.status_text(), "Moved Permanently");
  }
  EXPECT_THROW(utils::url_read_vector(remote_file({}, "help")), HttpErrorCondition);
}

TEST(HttpClient, NamesWithBlanksAndCzechLettersArePercentEncoded) {
  ServedTree tree;
  write_text(tree.varnix() / "složka s mezerou" / "úloha č 1.lisp", "(ahoj)");
  ApacheServer apache(tree.dir.path);
  shell::set_server_address("127.0.0.1", apache.port());
  shell::Path file = remote_file({"složka s mezerou"}, "úloha č 1.lisp");
  // Each UTF-8 byte is encoded by itself: ž is the two bytes C5 BE and becomes %C5%BE. The read
  // below shows that Apache decodes the target back to the same file name.
  EXPECT_EQ(utils::encode_uri_path(file),
            "/varnix/slo%C5%BEka%20s%20mezerou/%C3%BAloha%20%C4%8D%201.lisp");
  EXPECT_EQ(utils::url_read_string(file), "(ahoj)");
}

TEST(HttpClient, RequestTargetEncoding) {
  struct Case {
    std::vector<std::string> dirs;
    std::string name;
    std::string target;
  } cases[] = {
      {{"varnix"}, "", "/varnix/"},
      {{"varnix", "courses", "2024"}, "", "/varnix/courses/2024/"},
      {{"varnix"}, "a-b_c.d~e.lisp", "/varnix/a-b_c.d~e.lisp"},
      {{"varnix"}, "100% & more?.txt", "/varnix/100%25%20%26%20more%3F.txt"},
      {{"varnix"}, "x.č", "/varnix/x.č"},  // the type goes out unencoded
      {{"varnix"}, "noext", "/varnix/noext"},
      {{"var nix"}, "a\nb.txt", "/var%20nix/a%0Ab.txt"},  // control characters in names are encoded
      {{"a/b"}, "", "/a%2Fb/"},
  };
  // The percent sign is itself encoded, so that the server does not take it for the start of an
  // escape. A slash inside a folder name becomes %2F and cannot act as a separator. The host is
  // not part of the target.
  for (const Case& c : cases) {
    shell::Path p;
    p.host = "127.0.0.1:80";
    p.absolute = true;
    p.directory = c.dirs;
    p.name = c.name;
    EXPECT_EQ(utils::encode_uri_path(p), c.target) << c.name;
  }
  shell::Path bad;
  bad.directory = {"varnix"};
  // The type, the part after the dot, is copied as it is, so a line break there would end the
  // request line early. In the name before the dot it is encoded, as in the a%0Ab case above.
  bad.name = "x.li\r\nsp";
  EXPECT_THROW(utils::encode_uri_path(bad), HttpError) << "a control character in the type is refused";
}

TEST(HttpClient, SendsExactlyThreeRequestLines) {
  TinyServer server([](const std::string&) { return TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}; });
  shell::set_server_address("127.0.0.1", server.port());
  EXPECT_EQ(utils::url_read_string(remote_file({"courses"}, "a b.lisp")), "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  // The whole request is compared, so an added header would fail here. The Host line carries no
  // port.
  EXPECT_EQ(server.requests()[0], "GET /varnix/courses/a%20b.lisp HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");

  // The carriage return stands after the dot, in the type, where it cannot be encoded away.
  shell::Path hostile = remote_file({}, "x.a\rb");
  EXPECT_THROW(utils::url_read_string(hostile), HttpError);
  EXPECT_EQ(server.requests().size(), 1u) << "nothing is sent for a refused target";
}

TEST(HttpClient, RepliesOfOtherShapes) {
  struct Case {
    const char* what;
    std::string reply;
    std::string body;
  } cases[] = {
      {"LF-only lines, HTTP/1.1", "HTTP/1.1 200 OK\nContent-Type: text/plain\n\nhello", "hello"},
      {"lower-case content-length stops the read", "HTTP/1.0 200 OK\r\ncontent-length: 12\r\n\r\n0123456789abEXTRA",
       "0123456789ab"},
      {"no Content-Length: read to the close", "HTTP/1.0 200 OK\r\n\r\nto the end\r\nof it", "to the end\r\nof it"},
      {"end of stream ends the headers", "HTTP/1.0 200 OK\r\nX-A: b", ""},
      {"CR alone ends a line", "HTTP/1.0 200 OK\rContent-Length: 3\r\rabc", "abc"},
  };
  // The server's function refers to this variable and reads it at each request, so it must be
  // assigned before the request and must outlive the server.
  std::string current;
  TinyServer server([&](const std::string&) { return TinyReply{current}; });
  shell::set_server_address("127.0.0.1", server.port());
  // The length of 12 ends the body before EXTRA. Line breaks count as line ends only in the status
  // and header lines; in the body they arrive unchanged.
  for (const Case& c : cases) {
    current = c.reply;
    EXPECT_EQ(utils::url_read_string(remote_file({}, "f.txt")), c.body) << c.what;
  }
  // Content-Type is normalised: blanks and the charset go and the rest is upper-cased. Other
  // values keep their letter case and the blanks at both ends.
  current = "HTTP/1.0 200 OK\r\nContent-Type:  Text/HTML; charset=UTF-8\r\nX-Other: Raw Value \r\n\r\n";
  utils::OpenUrl open = utils::url_open(remote_file({}, "f.txt"));
  EXPECT_EQ(std::get<std::string>(*utils::header_val(open.headers, "CONTENT-TYPE")), "TEXT/HTML");
  EXPECT_EQ(std::get<std::string>(*utils::header_val(open.headers, "X-OTHER")), " Raw Value ");
  EXPECT_EQ(utils::header_val(open.headers, "X-MISSING"), nullptr);
}

TEST(HttpClient, MalformedRepliesAreErrors) {
  // The message is compared in part, to show which check refused the reply. 10^20 does not fit
  // into 64 bits and must still be reported as over the limit, not wrap round to a small length.
  struct Case {
    const char* what;
    std::string reply;
    std::string message;
  } cases[] = {
      {"header without colon", "HTTP/1.0 200 OK\r\nBroken header\r\n\r\n", "Invalid header: \"Broken header\". "},
      {"length with trailing junk", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", "Invalid Content-Length"},
      {"length too large", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\n", "exceeds the limit"},
      {"no status code", "garbage\r\n\r\n", "Invalid status line"},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc", "Invalid Content-Length"},
      {"length of 10^20", "HTTP/1.0 200 OK\r\nContent-Length: 100000000000000000000\r\n\r\n", "exceeds the limit"},
      {"a 1 MB header line", "HTTP/1.0 200 OK\r\nX-Big: " + std::string(1 << 20, 'x') + "\r\n\r\n", "Line longer than"},
      {"100,000 header fields", "HTTP/1.0 200 OK\r\n" + [] {
         // Each field is short and valid, so only their number can be refused.
         std::string h;
         for (int i = 0; i < 100000; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
         return h;
       }() + "\r\n", "Too many header fields"},
  };
  std::string current;
  TinyServer server([&](const std::string&) { return TinyReply{current}; });
  shell::set_server_address("127.0.0.1", server.port());
  for (const Case& c : cases) {
    current = c.reply;
    try {
      utils::url_read_string(remote_file({}, "f.txt"));
      ADD_FAILURE() << c.what;
    } catch (const HttpError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Reading text accepts a missing length and reads to the close, but reading bytes demands one.
  current = "HTTP/1.0 200 OK\r\n\r\nbytes without length";
  try {
    utils::url_read_vector(remote_file({}, "f.bin"));
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("content-length is NIL in url #P\"http://", 0), 0u) << e.what();
  }
  // A status other than 200 is the status's condition, never the file: a redirect, no content.
  for (const char* reply : {"HTTP/1.0 204 No Content\r\n\r\n",
                            "HTTP/1.0 302 Found\r\nLocation: http://login.example/\r\nContent-Length: 19\r\n\r\n<html>login</html>\n"}) {
    current = reply;
    // The plus turns each lambda into a plain function pointer, which gives the list a single
    // element type and lets the loop run both readers.
    for (auto read : {+[](const shell::Path& p) { (void)utils::url_read_string(p); },
                      +[](const shell::Path& p) { (void)utils::url_read_vector(p); }}) {
      try {
        read(remote_file({}, "f.txt"));
        ADD_FAILURE() << reply;
      } catch (const HttpErrorCondition& c) {
        // "HTTP/1.0 " is nine characters long, so the three from position 9 are the status code,
        // such as 204.
        EXPECT_EQ(std::to_string(c.status_code()), std::string(reply).substr(9, 3)) << reply;
      }
    }
  }
  // The status is judged before any header line is read.
  current = "HTTP/1.0 404 Not Found\r\nthis is no header\r\n\r\n";
  try {
    utils::url_read_string(remote_file({}, "f.txt"));
    ADD_FAILURE() << "no condition";
  } catch (const HttpErrorCondition& c) {
    EXPECT_EQ(c.status_code(), 404);
    EXPECT_EQ(c.status_text(), "Not Found");
  }
}

TEST(HttpClient, LostConnectionsAreSocketErrors) {
  struct Case {
    const char* what;
    // The last value in the braces is true only for the reply whose connection is reset.
    TinyReply reply;
  } cases[] = {
      {"text body cut short", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", false}},
      {"closed before the status line", {"", false}},
      {"reset in the middle of the body", {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'x'), true}},
  };
  // Declared outside the loop because the server's function picks the reply by it. Each reply is
  // served twice, once for each reader. After the loop it lies one past the last case, so no
  // further request may follow.
  std::size_t k = 0;
  TinyServer server([&](const std::string&) { return cases[k].reply; });
  shell::set_server_address("127.0.0.1", server.port());
  for (k = 0; k < std::size(cases); ++k) {
    EXPECT_THROW(utils::url_read_string(remote_file({}, "f.txt")), SocketError) << cases[k].what;
    EXPECT_THROW(utils::url_read_vector(remote_file({}, "f.txt")), SocketError) << cases[k].what;
  }
}

TEST(HttpClient, ARequestThatBringsTooLittleInAProgressWindowIsATimeout) {
  // A byte every second: the read timeout never trips, the progress window does.
  TinyServer server([](const std::string&) {
    // The whole body would take 100 seconds. In a 30-second window about 30 of its bytes arrive,
    // far fewer than 4 KB.
    return TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'), false, 1000};
  });
  shell::set_server_address("127.0.0.1", server.port());
  const auto start = std::chrono::steady_clock::now();
  try {
    utils::url_read_vector(remote_file({}, "slow.bin"));
    ADD_FAILURE() << "the trickle was read to its end";
  } catch (const SocketError& e) {
    EXPECT_NE(std::string(e.what()).find("(less than 4 KB in 30 s)"), std::string::npos) << e.what();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the client did not give up before the window was over, the upper
  // one that it gave up soon after.
  EXPECT_GE(took, utils::kProgressWindow);
  EXPECT_LT(took, utils::kProgressWindow + std::chrono::seconds(5));
}

TEST(HttpClient, AServerThatTricklesIsCutOffAtTheRequestDeadline) {
  // One byte every 200 ms never trips the 30 s read timeout; the request's overall deadline ends it.
  TinyServer server([](const std::string&) {
    // At five bytes a second the body would take 20,000 seconds.
    return TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'), false, 200};
  });
  shell::set_server_address("127.0.0.1", server.port());
  // The deadline stays in force for later requests too, so it is put back to the default below;
  // otherwise later tests would be cut off after 1.5 seconds.
  utils::set_request_deadline(std::chrono::milliseconds(1500));
  const auto start = std::chrono::steady_clock::now();
  try {
    utils::url_read_vector(remote_file({}, "slow.bin"));
    ADD_FAILURE() << "the trickle was read to its end";
  } catch (const SocketError& e) {
    EXPECT_NE(std::string(e.what()).find("took longer than"), std::string::npos) << e.what();
  }
  utils::set_request_deadline(utils::kDefaultRequestDeadline);
  // Ten seconds is well below the 30 seconds of the read timeout and the progress window, so
  // neither of them can have ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(HttpClient, RefusedConnectionMissingHostAndForeignHost) {
  int port;
  {
    // Lives just long enough to yield a port number; after this block nothing listens there.
    TinyServer gone([](const std::string&) { return TinyReply{}; });
    port = gone.port();
  }
  shell::set_server_address("127.0.0.1", port);
  EXPECT_THROW(utils::url_read_string(remote_file({}, "f.txt")), SocketError);

  shell::Path no_host = remote_file({}, "f.txt");
  no_host.host.clear();
  try {
    utils::url_open(no_host);
    ADD_FAILURE();
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Missing host component: #P\"", 0), 0u) << e.what();
  }
  shell::Path elsewhere = remote_file({}, "f.txt");
  // The port is the same and only the host differs. HttpError, not SocketError, shows that the
  // request was refused by rule and not by a failed connection.
  elsewhere.host = "127.0.0.2:" + std::to_string(port);
  EXPECT_THROW(utils::url_open(elsewhere), HttpError) << "only the course server is ever asked";
}

TEST(ApacheFixture, ServesTheFolderAndStopsWithItsScope) {
  ServedTree tree;
  write_text(tree.varnix() / "a.txt", "a");
  // Kept outside the block, because the port is needed after the server is gone.
  int port;
  {
    ApacheServer apache(tree.dir.path);
    port = apache.port();
    shell::set_server_address("127.0.0.1", port);
    EXPECT_EQ(utils::url_read_string(remote_file({}, "a.txt")), "a");
  }
  EXPECT_THROW(utils::url_read_string(remote_file({}, "a.txt")), SocketError) << "nothing answers after the scope";
  // The Listen line picks out this server's folder among those of other runs in the same temporary
  // directory. The line break at its end keeps port 4000 from matching 40001.
  const std::string listen = "Listen 127.0.0.1:" + std::to_string(port) + "\n";
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().rfind("vx-httpd.", 0) == 0 &&
        read_text(e.path() / "httpd.conf").find(listen) != std::string::npos)
      ADD_FAILURE() << "the server's state folder stayed: " << e.path();
}
