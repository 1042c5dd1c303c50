// The real program end to end: varnix started as a child process on the offscreen platform, with a
// private home, against the sample course served by a real Apache on 127.0.0.1. A scripted session
// types into the listener and prints its text when the window closes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>
#include <thread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/courses/sample_served.h"
#include "support/apache_fixture.h"
#include "support/child_process.h"
#include "support/tiny_server.h"

#include <QSettings>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

using ProgramRun = testing_support::ChildRun;

// The listener's text from its first prompt on, without the course-load report above it.
std::string transcript(const std::string& listener) {
  if (listener.rfind("> ", 0) == 0) return listener;
  const std::size_t at = listener.find("\n> ");
  return at == std::string::npos ? listener : listener.substr(at + 1);
}
using testing_support::shell_quote;

class GuiEndToEnd : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vx-gui-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root / "home");
    // Only the server holds the course: the program's own mirror starts empty.
    courses_test::lay_out_sample(root / "served", root / "unused-mirror");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The program in a home of its own, so nothing of this test process's preferences reaches it.
  ProgramRun run_program(const std::string& program, const std::string& server, const std::string& arguments) {
    const fs::path home = root / "home";
    // A session that hangs is ended (status 124) rather than holding the test up.
    const std::string command = "timeout 60 env HOME=" + shell_quote(home.string()) +
                                " XDG_CONFIG_HOME=" + shell_quote((home / "config").string()) +
                                " XDG_DATA_HOME=" + shell_quote((home / "data").string()) +
                                " XDG_CACHE_HOME=" + shell_quote((home / "cache").string()) +
                                " XDG_RUNTIME_DIR=" + shell_quote(root.string()) + " QT_QPA_PLATFORM=offscreen " +
                                shell_quote(program) + " --server " + server + " " + arguments;
    return testing_support::run_child(command, "", root);
  }
  ProgramRun run(const std::string& server, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& options = {"--trust-library-key", courses_test::demo_public_key()}) {
    std::string arguments = "--quit-after-input --print-listener";
    for (const std::string& option : options) arguments += " " + shell_quote(option);
    for (const std::string& input : inputs) arguments += " --listener-input " + shell_quote(input);
    return run_program(VX_PROGRAM_PATH, server, arguments);
  }
};

TEST_F(GuiEndToEnd, TheListenerOfTheSampleCourseEvaluatesTypedInput) {
  testing_support::ApacheServer apache(root / "served");
  const ProgramRun r = run(apache.host_and_port(), {"(+ 1 2)", "(list (twice 4) (length (list 1 2 3)))", "(car 5)", "(+ 1",
                                             "2)"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The course-load report comes first, as the terminal front end prints it for the same course.
  const std::size_t first_prompt = r.out.find("\n> (+ 1 2)");
  ASSERT_NE(first_prompt, std::string::npos) << r.out;
  const std::string report = r.out.substr(0, first_prompt);
  EXPECT_NE(report.find(";; File \"03_src.lisp\"...\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n;; Errors:\n"), std::string::npos) << report;
  const ProgramRun cli = run_program(VX_CLI_PATH, apache.host_and_port(),
                                       "--trust-library-key " + courses_test::demo_public_key() + " --eval 1");
  EXPECT_NE(cli.err.find(report), std::string::npos) << cli.err << "\n---\n" << report;
  EXPECT_EQ(r.out.substr(first_prompt + 1),
            "> (+ 1 2)\n3\n\n"
            "> (list (twice 4) (length (list 1 2 3)))\n(8 3)\n\n"
            "> (car 5)\nError in function CAR: 5 is not a list. \n\n"
            "> (+ 1\n     2)\n3\n\n"
            "> \n")
      << r.err;
  // The course was mirrored from the server into the program's own home.
  bool mirrored = false;
  for (const auto& e : fs::recursive_directory_iterator(root / "home" / "data"))
    if (e.path().filename() == "03_src.lisp") mirrored = true;
  EXPECT_TRUE(mirrored);

  // A second start finds the course unchanged on the server and evaluates the same way.
  const ProgramRun again = run(apache.host_and_port(), {"(first (list 7 8))"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, report + "\n> (first (list 7 8))\n7\n\n> \n") << again.err;
}

TEST_F(GuiEndToEnd, EnormousResultsAndRedefinedBuiltInsLeaveTheWindowsListenerWorking) {
  testing_support::ApacheServer apache(root / "served");
  // A million digits in one line took the window's text layout minutes; they are cut off in the
  // evaluation's own thread, so the window stays responsive and the session ends in time.
  const ProgramRun r = run(apache.host_and_port(), {"(expt 10 1000000)", "(defun if (x) x)", "(if (= 1 1) 2 3)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(transcript(r.out),
            "> (expt 10 1000000)\n1" + std::string(99999, '0') +
                " ... [cut off after 100,000 characters]\n\n"
                "> (defun if (x) x)\nError: Cannot redefine built-in Special operator IF. \n\n"
                "> (if (= 1 1) 2 3)\n2\n\n> \n")
      << r.err;
  // Nesting too deep for the printer's stack shows its outer thousand levels.
  const ProgramRun deep = run(apache.host_and_port(), {"(defun deep (n) (if (= n 0) nil (list (deep (- n 1)))))",
                                                       "(deep 100000)", "(+ 1 2)"});
  EXPECT_NE(deep.out.find("\n" + std::string(1000, '(') + "#" + std::string(1000, ')') + "\n\n> (+ 1 2)\n3\n"),
            std::string::npos)
      << deep.out.substr(0, 3000) << deep.err;
}

// The files below a folder with their contents.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string text = "/";
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    out[fs::relative(e.path(), root).string()] = text;
  }
  return out;
}

// How often `what` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The newest year of the served sample (the year the courses are laid out for).
int served_year(const fs::path& served) {
  int year = 0;
  for (const auto& entry : fs::directory_iterator(served / "varnix" / "courses"))
    year = std::max(year, std::stoi(entry.path().filename().string()));
  return year;
}

// Every served file a little newer than before, so the next start fetches whatever it may.
void touch_served(const fs::path& served, int hours) {
  for (const auto& e : fs::recursive_directory_iterator(served))
    if (e.is_regular_file()) fs::last_write_time(e.path(), fs::file_time_type::clock::now() + std::chrono::hours(hours));
}

TEST_F(GuiEndToEnd, AServerThatAnswersWithWrongPagesLeavesTheMirrorAndTheNetworkOn) {
  testing_support::ApacheServer apache(root / "served");
  ASSERT_EQ(run(apache.host_and_port(), {"(twice 4)"}).status, 0);
  const fs::path mirror = root / "home" / "data" / "VX Varnix" / "sync";
  const auto before = contents(mirror);
  ASSERT_GT(before.size(), 20u);
  using Reply = std::optional<testing_support::TinyReply>;
  struct Case {
    const char* what;
    std::function<Reply(const std::string& target)> fault;
    std::string told;
  } cases[] = {
      // The version marker unreadable: the program cannot tell whether it is new enough.
      {"a login page for everything", [](const std::string&) -> Reply { return {{"HTTP/1.0 200 OK\r\n\r\n<html>login</html>"}}; },
       "Network error. Switching to Offline. "},
      {"a login page for every directory",
       [](const std::string& t) -> Reply {
         if (t.back() == '/') return {{"HTTP/1.0 200 OK\r\n\r\n<html>login</html>"}};
         return std::nullopt;
       },
       "/varnix/patches/\" is not a directory listing); the local copy is used. "},
      {"an error status for the server root",
       [](const std::string& t) -> Reply {
         if (t == "/varnix/") return {{"HTTP/1.0 500 Internal Server Error\r\n\r\n"}};
         return std::nullopt;
       },
       "Warning: The course server answered 500 Internal Server Error for /varnix/; the local copy is used. "},
      {"a negative length for every library file",
       [](const std::string& t) -> Reply {
         if (t.find("/library/") != std::string::npos && t.back() != '/')
           return {{"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nxx"}};
         return std::nullopt;
       },
       "/library/00-package.wlib06 is not usable (Invalid Content-Length: \" -5\"); the local copy is used. "},
  };
  int hours = 2;
  for (const Case& c : cases) {
    testing_support::TinyServer stand_in([&](const std::string& target) {
      if (auto r = c.fault(target)) return *r;
      return testing_support::relay_get(apache.port(), target);
    });
    // The server's files are newer now: whatever the program believed, it would fetch them.
    touch_served(root / "served", hours++);
    const ProgramRun r = run(stand_in.host_and_port(), {"(twice 4)"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(transcript(r.out), "> (twice 4)\n8\n\n> \n") << c.what << "\n" << r.err;
    EXPECT_EQ(occurrences(r.err, c.told), 1u) << c.what << "\n" << r.err;
    if (c.told.find("Offline") == std::string::npos)
      EXPECT_EQ(r.err.find("Network error. Switching to Offline. "), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("An unknown error occured"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(contents(mirror), before) << c.what << ": the mirror is as it was";
  }
}

// One misconfigured folder or file of the course server ends that mirror run only: the student is
// told once which path answered what, its local copy stays, and everything else is brought up to
// date over the network that stays on.
TEST_F(GuiEndToEnd, AnErrorReplyForOneFolderOrFileKeepsItsLocalCopyAndTheRestIsMirrored) {
  testing_support::ApacheServer apache(root / "served");
  const fs::path served = root / "served" / "varnix";
  // A file whose name the listing shows with a character reference.
  const std::string course = "courses/" + std::to_string(served_year(root / "served")) + "/VX1/";
  std::ofstream(served / course / "lectures" / "a&b.txt") << "ampersand\n";
  ASSERT_EQ(run(apache.host_and_port(), {"(twice 4)"}).status, 0);
  const fs::path mirror = root / "home" / "data" / "VX Varnix" / "sync";
  EXPECT_TRUE(fs::is_regular_file(mirror / course / "lectures" / "a&b.txt")) << "the name \"a&amp;b.txt\" was not decoded";

  const std::string src = "/varnix/" + course + "src/";
  const std::string file = src + "03_src.lisp";
  using Reply = std::optional<testing_support::TinyReply>;
  struct Case {
    const char* what;
    std::string target;  // the request that gets the fault
    std::string reply;
    std::string told;
  } cases[] = {
      {"404 for a folder", src, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n",
       "Warning: The course server answered 404 Not Found for " + src + "; the local copy is used. "},
      {"a page that is not a listing", src, "HTTP/1.0 200 OK\r\nContent-Length: 19\r\n\r\n<html>login</html>\n",
       "Warning: The course server's reply for " + src + " is not usable (The page of #P\"http://"},
      {"301 for a file", file, "HTTP/1.0 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 8\r\n\r\n(moved!)",
       "Warning: The course server answered 301 Moved Permanently for " + file + "; the local copy is used. "},
      {"a file without Content-Length", file, "HTTP/1.0 200 OK\r\n\r\n(defun body-without-length () 1)\n",
       "Warning: The course server's reply for " + file + " is not usable (content-length is NIL in url #P\"http://"},
  };
  int hours = 2;
  for (const Case& c : cases) {
    const std::string old_source = contents(mirror)[course + "src/03_src.lisp"];
    // New versions on the server: a lecture text elsewhere and the file the fault is about.
    const std::string news = std::string("news of ") + c.what + "\n";
    std::ofstream(served / course / "lectures" / "01_lecture.txt") << news;
    std::ofstream(served / course / "src" / "03_src.lisp", std::ios::app) << ";; " << c.what << "\n";
    touch_served(root / "served", hours++);
    testing_support::TinyServer stand_in([&](const std::string& target) {
      if (target == c.target) return testing_support::TinyReply{c.reply};
      return testing_support::relay_get(apache.port(), target);
    });
    const ProgramRun r = run(stand_in.host_and_port(), {"(twice 4)"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(transcript(r.out), "> (twice 4)\n8\n\n> \n") << c.what << "\n" << r.err;
    EXPECT_EQ(occurrences(r.err, c.told), 1u) << c.what << ": told once\n" << r.err;
    EXPECT_EQ(r.err.find("Network error. Switching to Offline. "), std::string::npos) << c.what << "\n" << r.err;
    const auto after = contents(mirror);
    EXPECT_EQ(after.at(course + "src/03_src.lisp"), old_source) << c.what << ": the local copy stays, never the reply";
    EXPECT_EQ(after.at(course + "lectures/01_lecture.txt"), news) << c.what << ": the other runs went on";
    // The error log has it too.
    bool logged = false;
    for (const auto& e : fs::directory_iterator(root / "home" / "data" / "VX Varnix" / "error-log")) {
      std::ifstream in(e.path());
      logged = logged || std::string(std::istreambuf_iterator<char>(in), {}).find(c.told.substr(9)) != std::string::npos;
    }
    EXPECT_TRUE(logged) << c.what;
  }
}

// A server that accepts the connection and then sends next to nothing holds the start-up for a
// progress window, not for the whole request deadline.
TEST_F(GuiEndToEnd, AServerThatTricklesEndsTheStartUpsWaitWithinAMinute) {
  testing_support::TinyServer trickle([](const std::string&) {
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'), false, 10000};
  });
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun r = run(trickle.host_and_port(), {"(+ 1 2)"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(transcript(r.out), "> (+ 1 2)\n3\n\n> \n") << r.err;
  EXPECT_EQ(occurrences(r.err, "Network error. Switching to Offline. "), 1u) << r.err;
  EXPECT_LT(took, std::chrono::seconds(50));
}

TEST_F(GuiEndToEnd, ADamagedCourseDescriptionIsToldOnce) {
  const fs::path plist = root / "served" / "varnix" / "courses" / std::to_string(served_year(root / "served")) / "VX1" / "plist.lisp";
  std::ofstream(plist, std::ios::trunc) << "(:lectures ((1 \"Úvod\") (2 \n";
  testing_support::ApacheServer apache(root / "served");
  const ProgramRun r = run(apache.host_and_port(), {"(+ 1 2)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(transcript(r.out), "> (+ 1 2)\n3\n\n> \n") << r.err;
  EXPECT_EQ(occurrences(r.err, "Warning: The course's description could not be read ("), 1u) << r.err;
}

// A real X server of the test's own, started with -displayfd so that no display number is fixed.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() { kill(); }
  const std::string& display() const { return display_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The X server dies under the running window program: what the student typed is saved and the
// program ends, instead of aborting with a corrupted heap.
TEST_F(GuiEndToEnd, WhenTheDisplayGoesAwayTheOpenEditorsAreSavedAndTheProgramEnds) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb, xdotool and openbox are needed";
  testing_support::ApacheServer apache(root / "served");
  ASSERT_EQ(run(apache.host_and_port(), {"(+ 1 2)"}).status, 0);  // the course and the student's files are here
  const fs::path homework = root / "home" / "Documents" / "VX Varnix" / "VX1" / "homework3.lisp";
  ASSERT_TRUE(fs::is_regular_file(homework));
  OwnXServer x;
  ASSERT_FALSE(x.display().empty());
  const std::string display = "DISPLAY=" + x.display() + " ";
  const fs::path home = root / "home";
  std::system((display + "openbox >/dev/null 2>&1 &").c_str());
  const std::string command = display + "HOME=" + shell_quote(home.string()) + " XDG_CONFIG_HOME=" +
                              shell_quote((home / "config").string()) + " XDG_DATA_HOME=" + shell_quote((home / "data").string()) +
                              " XDG_CACHE_HOME=" + shell_quote((home / "cache").string()) + " XDG_RUNTIME_DIR=" +
                              shell_quote(root.string()) + " QT_QPA_PLATFORM=xcb " + shell_quote(VX_PROGRAM_PATH) +
                              " --no-network --trust-library-key " + courses_test::demo_public_key() + " 2>" +
                              shell_quote((root / "window.err").string()) + "; echo $? >" + shell_quote((root / "status").string());
  std::thread program([&] { std::system(("timeout 90 sh -c " + shell_quote(command)).c_str()); });
  auto xdotool = [&](const std::string& args) { return std::system((display + "xdotool " + args + " >/dev/null 2>&1").c_str()); };
  bool shown = false;
  for (int i = 0; i < 300 && !shown; ++i) {
    shown = xdotool("search --name 'VX1 Lecture'") == 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(shown);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Open the homework from the file tree by typing its name there, then type into its editor.
  xdotool("search --name 'VX1 Lecture' windowactivate --sync");
  xdotool("mousemove 100 700 click 1");
  xdotool("type --delay 50 homework3");
  xdotool("key Return");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xdotool("key ctrl+End");
  xdotool("type --delay 20 '(defun kept-when-the-display-went-away () 1)'");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::system((display + "import -window root " + shell_quote((root / "before.png").string())).c_str());
  x.kill();
  program.join();
  std::ifstream status_in(root / "status");
  int status = -1;
  status_in >> status;
  std::ifstream err_in(root / "window.err");
  const std::string err((std::istreambuf_iterator<char>(err_in)), {});
  EXPECT_EQ(status, 1) << "no abort (134), no hang (124)\n" << err;
  EXPECT_NE(err.find("The display went away; the open editors of 1 window were saved"), std::string::npos) << err;
  EXPECT_EQ(err.find("corrupted"), std::string::npos) << err;
  std::ifstream saved(homework);
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find("(defun kept-when-the-display-went-away () 1)"), std::string::npos) << text;
}

TEST_F(GuiEndToEnd, ADamagedPreferencesFileIsKeptAsideAndTheProgramStarts) {
  const fs::path store = root / "home" / "config" / ".vx-varnix" / "2.0.ini";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string kept;
  } cases[] = {
      {"random bytes", [&] { std::ofstream(store, std::ios::binary) << std::string("\x01\xff[\x00=\x9c\n=\xfe", 10); },
       std::string("\x01\xff[\x00=\x9c\n=\xfe", 10)},
      {"zeros after a crash", [&] { std::ofstream(store, std::ios::binary) << std::string(4096, '\0'); }, std::string(4096, '\0')},
      {"a folder in its place", [&] { fs::create_directories(store / "inside"); }, "/"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "home" / "config");
    fs::create_directories(store.parent_path());
    c.damage();
    const ProgramRun r = run("127.0.0.1:1", {"(+ 1 2)"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(transcript(r.out), "> (+ 1 2)\n3\n\n> \n") << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("could not be read; it was kept as"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("Could not save the preferences"), std::string::npos) << c.what << "\n" << r.err;
    const fs::path aside = store.string() + ".damaged-1";
    ASSERT_TRUE(fs::exists(aside)) << c.what;
    if (fs::is_regular_file(aside)) {
      std::ifstream in(aside, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.kept) << c.what << ": not a byte changed";
    }
    EXPECT_TRUE(fs::is_regular_file(store)) << c.what << ": a fresh store with the defaults";
  }
}

TEST_F(GuiEndToEnd, AUserDirectoryInsideTheMirrorIsRefusedAndNeverDeleted) {
  testing_support::ApacheServer apache(root / "served");
  const fs::path data = root / "home" / "data" / "VX Varnix";
  const fs::path chosen = data / "sync" / "VX Varnix";
  fs::create_directories(chosen / "VX1");
  std::ofstream(chosen / "VX1" / "moje řešení.lisp") << "(defun moje () 1)\n";
  {
    QSettings prefs(QString::fromStdString((root / "home" / "config" / ".vx-varnix" / "2.0.ini").string()),
                    QSettings::IniFormat);
    prefs.setValue("MODEL/System/User Path", QString::fromStdString("\"" + chosen.string() + "/\""));
  }
  const ProgramRun r = run(apache.host_and_port(), {"(+ 1 2)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(transcript(r.out), "> (+ 1 2)\n3\n\n> \n") << r.err;
  EXPECT_NE(r.err.find("lies inside the program's own data folder"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(chosen / "VX1" / "moje řešení.lisp")) << "the mirror of the server root deleted it";
  EXPECT_TRUE(fs::exists(root / "home" / "Documents" / "VX Varnix" / "VX1")) << "the default user directory is used";
}

TEST_F(GuiEndToEnd, FileSystemFaultsInTheMirrorAndTheUserDirectoryLeaveAProgramThatStarts) {
  testing_support::ApacheServer apache(root / "served");
  const fs::path data = root / "home" / "data" / "VX Varnix";
  const fs::path user = root / "home" / "Documents" / "VX Varnix";
  int year = 0;
  for (const auto& entry : fs::directory_iterator(root / "served" / "varnix" / "courses"))
    year = std::max(year, std::stoi(entry.path().filename().string()));
  const fs::path course = data / "sync" / "courses" / std::to_string(year) / "VX1";
  const std::string long_name(300, 'n');
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool listing_with_long_name;
    std::string warning;  // empty: the mirror repairs it without troubling the student
  } cases[] = {
      // A file where a folder of the mirror belongs is set aside and the course mirrored anew.
      {"the mirror folder is a file", [&] { std::ofstream(data / "sync") << "x"; }, false,
       "Warning: The folder \"" + (data / "sync").string() + "\" of the downloaded course files was a file; it was kept as \"" +
           (data / "sync").string() + ".damaged-1\" and the files are downloaded anew. "},
      {"the course's mirror folder is a file", [&] {
         fs::create_directories(course.parent_path());
         std::ofstream(course) << "x";
       }, false, "Warning: The folder \"" + course.string() + "\" of the downloaded course files was a file; it was kept as \""},
      {"the student's course folder is a file", [&] {
         fs::create_directories(user);
         std::ofstream(user / "VX1") << "x";
       }, false, "Warning: Some files from the course server could not be stored on this computer: "},
      {"a signature in the mirror is a folder", [&] {
         fs::create_directories(course / "library" / "00-package.wlib06.sig" / "inside");
       }, false, ""},
      {"a 300-byte name in a listing", [] {}, true, "Warning: Some files from the course server could not be stored on this computer: "},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "home");
    fs::create_directories(data);
    c.damage();
    testing_support::TinyServer stand_in([&](const std::string& target) {
      if (c.listing_with_long_name && target.size() > long_name.size() &&
          target.compare(target.size() - long_name.size(), long_name.size(), long_name) == 0)
        return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"};
      testing_support::TinyReply r = testing_support::relay_get(apache.port(), target);
      if (c.listing_with_long_name && target.back() == '/') {
        const std::string row = "<tr><td></td><td><a href=\"x\">" + long_name + "</a></td><td>2024-09-12 10:34</td></tr>";
        if (auto at = r.bytes.find("</table>"); at != std::string::npos) r.bytes.insert(at, row);
        // The page grew: its length is no longer announced, the end of the connection ends it.
        if (auto at = r.bytes.find("\r\nContent-Length:"); at != std::string::npos)
          r.bytes.erase(at, r.bytes.find("\r\n", at + 2) - at);
      }
      return r;
    });
    const ProgramRun r = run(stand_in.host_and_port(), {"(+ 1 2)"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    const std::string answer = "> (+ 1 2)\n3\n\n> \n";  // after the course's load report, when it is shown
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), answer.size())), answer) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("An unknown error occured"), std::string::npos) << c.what << "\n" << r.err;
    const std::string stored = "Warning: Some files from the course server could not be stored on this computer: ";
    if (c.warning.empty()) EXPECT_EQ(r.err.find(stored), std::string::npos) << c.what << "\n" << r.err;
    if (!c.warning.empty()) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_EQ(r.err.find(c.warning, r.err.find(c.warning) + 1), std::string::npos) << c.what << ": one warning\n" << r.err;
    }
    // The course's own files arrived: its sources are in the mirror and its lecture loaded.
    EXPECT_TRUE(fs::is_regular_file(course / "src" / "03_src.lisp")) << c.what;
  }
}

// A course author's start: the course libraries compiled from a local sources folder, unsigned.
TEST_F(GuiEndToEnd, DevelopmentLibrariesComeFromTheSourcesFolderGiven) {
  const fs::path sources = root / "library-sources";
  fs::create_directories(sources);
  fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", sources / "VX1");
  testing_support::ApacheServer apache(root / "served");
  const ProgramRun r =
      run(apache.host_and_port(), {"(twice 21)"}, {"--development-libraries", "--library-sources", sources.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("> (twice 21)\n42\n"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::exists(sources / "VX1" / "01-language.wlib06"));
}

TEST_F(GuiEndToEnd, ACourseNamedWithCzechLettersIsMirroredLoadedAndItsStudentFilesFetched) {
  // The server's course "Čeština": VX1's files, each line naming the course.
  const std::string name = "Čeština";
  fs::path year_dir;
  for (const auto& e : fs::directory_iterator(root / "served" / "varnix" / "courses"))
    if (year_dir.empty() || e.path().filename() > year_dir.filename()) year_dir = e.path();
  fs::copy(year_dir / "VX1", year_dir / name, fs::copy_options::recursive);
  for (const char* folder : {"src", "student"})
    for (const auto& e : fs::directory_iterator(year_dir / name / folder)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      in.close();
      const std::size_t at = text.find(":COURSE \"VX1\"");
      if (at != std::string::npos) text.replace(at, 14, ":COURSE \"" + name + "\"");
      std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << text;
    }
  // The preference chooses it, as the Time Machine leaves it.
  {
    QSettings store(QString::fromStdString((root / "home" / "config" / ".vx-varnix" / "2.0.ini").string()),
                    QSettings::IniFormat);
    store.setValue("MODEL/Course/Name", QString::fromStdString("\"" + name + "\""));
  }
  testing_support::ApacheServer apache(root / "served");
  const ProgramRun r = run(apache.host_and_port(), {"(twice 4)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(transcript(r.out), "> (twice 4)\n8\n\n> \n") << r.out << r.err;
  const fs::path mirrored = root / "home" / "data" / "VX Varnix" / "sync" / "courses" / year_dir.filename() / name;
  EXPECT_TRUE(fs::exists(mirrored / "src" / "01_src.lisp")) << mirrored;
  EXPECT_TRUE(fs::exists(root / "home" / "Documents" / "VX Varnix" / name / "student.lisp"));
}

}  // namespace
