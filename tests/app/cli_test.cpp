// The terminal listener varnix-cli run as a course author runs it in CI: the sample course in the
// local mirror, --no-network, the demo key trusted; standard output is exactly the listener text.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/courses/sample_served.h"
#include "support/apache_fixture.h"
#include "support/child_process.h"
#include "shell/preferences_accessors.h"

namespace fs = std::filesystem;

namespace {

using CliRun = testing_support::ChildRun;
using testing_support::shell_quote;

class Cli : public ::testing::Test {
 protected:
  fs::path root;
  fs::path mirror;

  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vx-cli-" + std::to_string(rd()) + std::to_string(rd()));
    // The program's local mirror in the private home of this test process.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    mirror = fs::path(data) / "VX Varnix" / "sync";
    fs::remove_all(mirror);
    courses_test::lay_out_sample(root / "served", mirror);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  CliRun run(const std::vector<std::string>& args, const std::string& input = "", bool trusted = true,
             const std::string& server = "") {
    std::string command = shell_quote(VX_CLI_PATH) + (server.empty() ? " --no-network" : " --server " + server);
    if (trusted) command += " --trust-library-key " + courses_test::demo_public_key();
    for (const auto& a : args) command += " " + shell_quote(a);
    return testing_support::run_child(command, input, root);
  }
};

TEST_F(Cli, EvaluationsWriteExactlyTheListenerText) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--eval", "(+ 1 2)", "--eval", "(list 1 (quote b) \"c\")"}, "3\n(1 B \"c\")\n", 0},
      {{"--eval", "(defun f (x) (g x))", "--eval", "(f 1)", "--eval", "(error-call-stack)"},
       "F\nError in function F: Undefined function G. \n(F)\n", 1},
      {{"--eval", "1", "--eval", "2", "--eval", "3", "--eval", "(list * ** ***)"}, "1\n2\n3\n(3 2 1)\n", 0},
      {{"--eval", "(1 2)"}, "Error: First element of (1 2) is not a symbol. \n", 1},
      // Defined by the automatically loaded files of lecture 3, in dependency order.
      {{"--eval", "(list (twice 4) (sum-of-squares 3 4) (list-length* (list 1 2 3)) (second-of (list 1 2)))"},
       "(8 25 3 2)\n", 0},
      // The file whose third expression failed: its first two definitions stay.
      {{"--eval", "(head-of (list 7 8))", "--eval", "(never-defined)"},
       "7\nError: Undefined function NEVER-DEFINED. \n", 1},
      // Lecture 4's methods are not offered in lecture 3.
      {{"--eval", "(defmethod area ((r number)) r)"}, "Error: Wrong syntax for evaluation process. \n", 1},
      {{"--eval", "(funcall (lambda (x) (* x x)) 5)"}, "25\n", 0},
      // In lecture 2 the operators of lecture 3 do not exist yet, nor do lecture 3's files.
      {{"--lecture", "2", "--eval", "(+ (sum-of-squares 1 2) (if (not 1) 0 1))", "--eval", "(list 1)", "--eval", "(list-length* 1)"},
       "6\nError: Undefined function LIST. \nError: Undefined function LIST-LENGTH*. \n", 1},
  };
  for (const Case& c : cases) {
    CliRun r = run(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.status, c.status) << c.args[1];
  }
}

TEST_F(Cli, LoadEvaluatesAFileLikeEvaluateAllAndStopsAtItsError) {
  const fs::path file = root / "mine.lisp";
  fs::create_directories(root);
  std::ofstream(file) << "(defun one () 1)\n(one)\n(first 5)\n(defun four () 4)\n";
  CliRun r = run({"--load", file.string(), "--eval", "(one)", "--eval", "(four)"});
  EXPECT_EQ(r.out,
            "ONE\n1\nError in function FIRST: 5 is not a list. \n"
            "1\nError: Undefined function FOUR. \n");
  EXPECT_EQ(r.status, 1);
  CliRun missing = run({"--load", (root / "nowhere.lisp").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Error: "), std::string::npos) << missing.out;
}

TEST_F(Cli, TheCourseLoadIsReportedOnStandardError) {
  CliRun r = run({"--eval", "(+ 1 1)"});
  EXPECT_EQ(r.out, "2\n");
  const std::string expected =
      ";; File \"utils.lisp\"...\n"
      ";; File \"01_src.lisp\"...\n"
      ";; File \"02_src.lisp\"...\n"
      ";; File \"03_src.lisp\"...\n"
      ";; File \"03_tail_src.lisp\"...\n"
      ";; File \"03_broken_examples.lisp\"...\n"
      "Error in function FIRST: 5 is not a list. \n"
      ";; File \"03_missing_examples.lisp\"...\n"
      "Error: This file depends on \"no_such_file\", which is not a file of the course. \n";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, UntrustedOrDamagedLibrariesAreRefusedAndTheCourseStillLoads) {
  // No trusted key: every library is refused, the course loads without its language.
  CliRun untrusted = run({"--eval", "(list 1 2)"}, "", false);
  EXPECT_NE(untrusted.err.find("Warning: The course library \"00-package.wlib06\" was not loaded: no key to check "
                               "its signature is trusted. "),
            std::string::npos)
      << untrusted.err;
  EXPECT_EQ(untrusted.out, "Error: Undefined function LIST. \n");
  // One library changed after signing: only it is refused.
  int year = 0;
  for (const auto& entry : fs::directory_iterator(mirror / "courses")) year = std::max(year, std::stoi(entry.path().filename().string()));
  const fs::path library = mirror / "courses" / std::to_string(year) / "VX1" / "library" / "10-messages.wlib06";
  std::ofstream(library, std::ios::app) << "\n(print :tampered)\n";
  CliRun damaged = run({"--eval", "(+ 1 2)"});
  EXPECT_NE(damaged.err.find("Warning: The course library \"10-messages.wlib06\" was not loaded: its signature is not "
                             "valid for any trusted key. "),
            std::string::npos)
      << damaged.err;
  EXPECT_EQ(damaged.err.find("00-package.wlib06\" was not loaded"), std::string::npos);
  EXPECT_EQ(damaged.out, "3\n");
  EXPECT_EQ(damaged.err.find(":TAMPERED"), std::string::npos);
}

TEST_F(Cli, ALibraryMissingOrRefusedLeavesACourseThatStarts) {
  int year = 0;
  for (const auto& entry : fs::directory_iterator(mirror / "courses")) year = std::max(year, std::stoi(entry.path().filename().string()));
  const fs::path library = mirror / "courses" / std::to_string(year) / "VX1" / "library";
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"the first library's signature is missing", [&] { fs::remove(library / "00-package.wlib06.sig"); }},
      {"the first library's signature is a folder",
       [&] {
         fs::remove(library / "00-package.wlib06.sig");
         fs::create_directory(library / "00-package.wlib06.sig");
       }},
      {"the first library is missing", [&] { fs::remove(library / "00-package.wlib06"); }},
  };
  const fs::path kept = root / "kept-library";
  fs::copy(library, kept, fs::copy_options::recursive);
  for (const Case& c : cases) {
    fs::remove_all(library);
    fs::copy(kept, library, fs::copy_options::recursive);
    c.damage();
    CliRun r = run({"--eval", "(+ 1 2)", "--eval", "(quote started)"});
    // The language is missing with its first library, but the course is made and evaluates.
    EXPECT_EQ(r.err.find("An unknown error occured"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("unhandled error"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("\"01-language.wlib06\" was not loaded"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.out.find("STARTED"), std::string::npos) << c.what << "\n" << r.out << r.err;
  }
}

// The course-load report of libraries that cannot load: each line names its file and says why in
// words a student can read, never with a printed Lisp object (a stream, #<...>).
TEST_F(Cli, ALibraryThatFailsToLoadIsReportedInPlainWords) {
  int year = 0;
  for (const auto& entry : fs::directory_iterator(mirror / "courses")) year = std::max(year, std::stoi(entry.path().filename().string()));
  const fs::path course = mirror / "courses" / std::to_string(year) / "VX1";
  const fs::path library = course / "library";
  const std::string key = (testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.key").string();
  // A library damaged before it was signed: the signature is valid, the bytes are not a library.
  auto overwrite_signed = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(library / name, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(std::system((shell_quote(VX_SIGN_TOOL_PATH) + " sign --key " + shell_quote(key) + " " +
                           shell_quote((library / name).string()) + " >/dev/null").c_str()),
              0);
  };
  auto append = [&](const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app) << text; };
  const std::string not_loaded = "Warning: The course library \"10-messages.wlib06\" was not loaded: ";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string line;  // a line the report must hold
  } cases[] = {
      {"the library it builds on is refused", [&] { fs::remove(library / "00-package.wlib06.sig"); },
       "Warning: The course library \"01-language.wlib06\" was not loaded: it needs the package VX1-LANGUAGE, which does "
       "not exist (a library it builds on was not loaded). \n"},
      {"signed bytes that are no library",
       [&] { overwrite_signed("10-messages.wlib06", std::string("\x7f" "ELF\x02\x01\x01\0garbage", 16)); },
       not_loaded + "it is damaged: it cannot be read as a course library. \n"},
      {"a signed library cut short",
       [&] {
         std::ifstream in(library / "10-messages.wlib06", std::ios::binary);
         const std::string whole((std::istreambuf_iterator<char>(in)), {});
         overwrite_signed("10-messages.wlib06", whole.substr(0, whole.size() / 2));
       },
       not_loaded + "it ends in the middle of an expression: the file is damaged or cut short. \n"},
      {"signed text that interns into a locked package", [&] { overwrite_signed("10-messages.wlib06", "(defun broken (x) (list x"); },
       not_loaded + "it tries to change the package COMMON-LISP, which no course library may change (the file is damaged or "
                    "not a library of this course). \n"},
      // The other messages of the report: a course file that does not read.
      {"a course file with a printed object", [&] { append(course / "src" / "02_src.lisp", "\n(list #<stream 1>)\n"); },
       "File \"02_src.lisp\" Error: Not a symbolic expression. \n"},
      {"a course file cut short", [&] { append(course / "src" / "02_src.lisp", "\n(list (list 1\n"); },
       "File \"02_src.lisp\" Error: Incomplete expression.\n"},
      {"a course file with a parenthesis too many", [&] { append(course / "src" / "02_src.lisp", "\n(list 1))\n"); },
       "File \"02_src.lisp\" Error: Not a symbolic expression. \n"},
      {"a damaged property list", [&] { append(course / "plist.lisp", "\n(#<x>\n"); }, ";; Errors:\n"},
  };
  const fs::path kept = root / "kept-course";
  fs::copy(course, kept, fs::copy_options::recursive);
  for (const Case& c : cases) {
    fs::remove_all(course);
    fs::copy(kept, course, fs::copy_options::recursive);
    c.damage();
    CliRun r = run({"--eval", "(+ 1 2)"});
    EXPECT_EQ(r.out, "3\n") << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("#<"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("stream"), std::string::npos) << c.what << "\n" << r.err;
  }
}

TEST_F(Cli, DeeplyNestedInputIsRefusedByTheReaderAndTheListenerGoesOn) {
  const std::string deep = "Error: Not a symbolic expression (lists nested more than 2000 deep). \n";
  struct Case {
    const char* what;
    std::string input;
    std::string answer;
  } cases[] = {
      {"50,000 nested parentheses", std::string(50000, '(') + std::string(50000, ')'), deep},
      {"50,000 opening parentheses only", std::string(50000, '('), deep},
      {"2001 nested lists", std::string(2001, '(') + std::string(2001, ')'), deep},
      {"2000 nested lists are read", "(length (quote " + std::string(1998, '(') + std::string(1998, ')') + "))", "1\n"},
  };
  for (const Case& c : cases) {
    CliRun r = run({}, c.input + "\n(+ 1 2)\n");
    EXPECT_NE(r.out.find(c.answer + "\n> (+ 1 2)\n3\n"), std::string::npos) << c.what << "\n" << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0) << r.err;
    EXPECT_NE(r.status, -1) << c.what << ": the process was killed by a signal";
  }
}

// The terminal listener as a person at a terminal uses it: input written a line at a time, the
// transcript read as it comes, Ctrl-C sent as SIGINT to the process.
class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& args) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~TerminalSession() {
    if (pid_ > 0 && status_ == -2) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(to_);
    ::close(from_);
  }
  void type(const std::string& line) { ASSERT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size())); }
  void interrupt() { ::kill(pid_, SIGINT); }
  // Reads until the transcript holds `text` (after what was read before) or 60 s have passed.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transcript_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return false;
      transcript_.append(buffer, static_cast<std::size_t>(n));
    }
    seen_ = transcript_.find(text, seen_) + text.size();
    return true;
  }
  // The exit status once the process ended within 30 s; -1 for a signal, -2 still running.
  int wait_exit() {
    for (int i = 0; i < 300 && status_ == -2; ++i) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      else ::poll(nullptr, 0, 100);
    }
    return status_;
  }
  const std::string& transcript() const { return transcript_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int status_ = -2;
  std::string transcript_;
  std::size_t seen_ = 0;
};

TEST_F(Cli, CtrlCAbortsTheEvaluationAndAtThePromptEndsTheProgram) {
  TerminalSession session({VX_CLI_PATH, "--no-network", "--trust-library-key", courses_test::demo_public_key()});
  session.type("(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))\n");
  ASSERT_TRUE(session.wait_for("FIB\n\n> ")) << session.transcript();
  session.type("(fib 60)\n");  // minutes of work
  ASSERT_TRUE(session.wait_for("(fib 60)\n")) << session.transcript();
  ::poll(nullptr, 0, 500);
  session.interrupt();
  ASSERT_TRUE(session.wait_for("Aborted.\n\n> ")) << session.transcript();
  // The definition made before survives the abort.
  session.type("(fib 10)\n");
  ASSERT_TRUE(session.wait_for("55\n\n> ")) << session.transcript();
  session.interrupt();
  EXPECT_EQ(session.wait_exit(), 130) << session.transcript();
}

TEST_F(Cli, UnderAnAddressSpaceLimitTheProgramRunsOrSaysWhyItCannot) {
  struct Case {
    const char* limit_kb;
    bool runs;
  } cases[] = {{"4000000", true}, {"400000", false}};
  for (const Case& c : cases) {
    const std::string command = "ulimit -v " + std::string(c.limit_kb) + " && exec timeout 60 " + shell_quote(VX_CLI_PATH) +
                                " --no-network --trust-library-key " + courses_test::demo_public_key() + " --eval '(+ 1 2)'";
    CliRun r = testing_support::run_child("sh -c " + shell_quote(command), "", root);
    EXPECT_NE(r.status, 124) << c.limit_kb << ": it waited for a thread that was never made\n" << r.err;
    if (c.runs) {
      EXPECT_EQ(r.out, "3\n") << c.limit_kb << "\n" << r.err;
      EXPECT_EQ(r.status, 0) << c.limit_kb << "\n" << r.err;
    } else {
      EXPECT_NE(r.err.find("could not start a thread for this work"), std::string::npos) << c.limit_kb << "\n" << r.err;
    }
  }
}

TEST_F(Cli, AnEvaluationThatRunsOutOfMemorySaysSoAndTheDefinitionsSurvive) {
  // Under an address-space limit the number's growth meets the end of the memory in seconds.
  const std::string command = "ulimit -v 1500000 && exec timeout 120 " + shell_quote(VX_CLI_PATH) +
                              " --no-network --trust-library-key " + courses_test::demo_public_key() +
                              " --eval '(defun five () 5)' --eval '(expt 10 (expt 10 12))' --eval '(five)'";
  CliRun r = testing_support::run_child("sh -c " + shell_quote(command), "", root);
  EXPECT_EQ(r.out,
            "FIVE\nError in function EXPT: Out of memory: the evaluation needed more memory than the program may "
            "use. \n5\n")
      << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, StudentCodeCannotReplaceTheSystemsOwnOperators) {
  // They outlive every course load: replaced once, IF or + would stay broken until the program ends.
  struct Case {
    const char* definition;
    const char* out;
  } cases[] = {
      {"(defun if (x) x)", "Error: Cannot redefine built-in Special operator IF. \n7\n"},
      {"(defun + (x) x)", "Error: Cannot redefine built-in Function +. \n7\n"},
      {"(defun bind (x) x)", "Error: Cannot redefine built-in Special operator BIND. \n7\n"},
      // An operator of the embedded system, not an internal failure.
      {"(defun let (x) x)", "Error: Cannot redefine built-in Special operator LET. \n7\n"},
      // The course's own functions may be replaced: the next course load brings them back.
      {"(defun car (x) x)", "CAR\n(7)\n"},
  };
  for (const Case& c : cases) {
    CliRun r = run({"--eval", c.definition, "--eval", "(if (= (+ 1 2) 3) (car (list 7)) 0)"});
    EXPECT_EQ(r.out, c.out) << c.definition << "\n" << r.err;
  }
  const fs::path file = root / "mine.lisp";
  std::ofstream(file) << "(defun two () 2)\n(defun - (x) x)\n";
  CliRun loaded = run({"--load", file.string(), "--eval", "(- 5 (two))"});
  EXPECT_EQ(loaded.out, "TWO\nError: Cannot redefine built-in Function -. \n3\n") << loaded.err;
}

TEST_F(Cli, LambdaListKeywordsTheCourseDoesNotOfferAndNilOrTAsANameAreWrongSyntax) {
  // VX1 offers no &REST: the student's &REST is a symbol of the course, not the system's keyword.
  for (const char* definition : {"(defun f (x &rest y) y)", "(defun f (&optional) 1)", "(lambda (&key) 1)",
                                  // Nor do NIL and T name a function.
                                  "(defun nil () 1)", "(defun t () 1)"}) {
    CliRun r = run({"--eval", definition, "--eval", "(+ 1 2)"});
    EXPECT_EQ(r.out, "Error: Wrong syntax for evaluation process. \n3\n") << definition << "\n" << r.err;
  }
}

TEST_F(Cli, EnormousResultsAreCutOffAndNulCharactersKept) {
  CliRun r = run({"--eval", "(expt 10 1000000)", "--eval", "(defun d (x n) (if (= n 0) x (d (list x x) (- n 1))))",
                  "--eval", "(d 1 60)", "--eval", "(+ 1 2)"});
  const std::string note = " ... [cut off after 100,000 characters]\n";
  const std::string expected =
      "1" + std::string(99999, '0') + note + "D\n" + std::string(60, '(') + "1 1) (1 1)) ((1 1) (1 1))";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.err;
  EXPECT_EQ(r.out.substr(r.out.size() - note.size() - 2), note + "3\n");
  EXPECT_EQ(r.out.size(), 2 * (100000 + note.size()) + 2 + 2) << r.err;
  const std::string nul("(list \"a\0b\")\n", 13);
  CliRun typed = run({}, nul);
  EXPECT_EQ(typed.out, "> " + nul + std::string("(\"a\0b\")\n\n> ", 11)) << typed.err;
}

TEST_F(Cli, DevelopmentLibrariesAreCompiledFromLocalSourcesWithoutSignatures) {
  const fs::path sources = root / "library-sources";
  fs::create_directories(sources);
  fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", sources / "VX1");
  CliRun r = run({"--development-libraries", "--library-sources", sources.string(), "--eval", "(twice 21)"}, "", false);
  EXPECT_EQ(r.out, "42\n") << r.err;
  EXPECT_TRUE(fs::exists(sources / "VX1" / "01-language.wlib06"));
  EXPECT_EQ(r.err.find("was not loaded"), std::string::npos) << r.err;
}

TEST_F(Cli, DevelopmentLibrariesCompileAndLoadEachFileInOrderAndADependencyKeepsItsSignedLibrary) {
  const fs::path sources = root / "library-sources";
  auto write = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  // Only the current course VX2 has sources here: its dependency VX1 loads its signed library
  // from the mirror.
  write(sources / "VX2" / "00-vx2.lisp",
        "(in-package \"VX1-LANGUAGE\")\n(defvxfun double-it (x) \"Twice X.\" (* 2 x))\n"
        "(export 'double-it \"VX1-LANGUAGE\")\n");
  CliRun dependency = run({"--course", "VX2", "--development-libraries", "--library-sources", sources.string(),
                           "--eval", "(defun f (x) (double-it x))", "--eval", "(f 21)"});
  EXPECT_EQ(dependency.out, "F\n42\n") << dependency.err;
  EXPECT_EQ(dependency.err.find("was not loaded"), std::string::npos) << dependency.err;

  // A new file after the package file uses the package made by the file before it; a source that
  // does not compile is named with the reason and leaves no compiled file; the others load.
  fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", sources / "VX1");
  write(sources / "VX1" / "05-extra.lisp",
        "(in-package \"VX1-LANGUAGE\")\n(defvxfun triple (x) \"Three times X.\" (* 3 x))\n(offer 1 'triple)\n");
  write(sources / "VX1" / "07-broken.lisp", "(in-package \"VX1-LANGUAGE\")\n(defvxfun broken (x)\n");
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    CliRun r = run({"--development-libraries", "--library-sources", sources.string(), "--eval", "(list (triple 2) (twice 21))"},
                   "", false);
    EXPECT_EQ(r.out, "(6 42)\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: The course library source \"07-broken.lisp\" could not be compiled: "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("send a bug report"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("#<"), std::string::npos) << "no printed Lisp object in the report:\n" << r.err;
    EXPECT_FALSE(fs::exists(sources / "VX1" / "07-broken.wlib06"));
    EXPECT_FALSE(fs::exists(sources / "VX1" / "07-broken.wlib06-part"));
    EXPECT_TRUE(fs::exists(sources / "VX1" / "05-extra.wlib06"));
  }
}

TEST_F(Cli, ACourseThatIsNowhereIsToldInOneWarning) {
  testing_support::ApacheServer apache(root / "served");
  CliRun r = run({"--course", "VX9", "--eval", "(+ 1 2)"}, "", true, apache.host_and_port());
  EXPECT_EQ(r.out, "3\n") << r.err;
  const std::string warning = "is neither on the server nor on this computer: it has no lectures and no files. ";
  const std::size_t at = r.err.find("Warning: The course VX9 ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(warning, at), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, r.err.find(warning) + 1), std::string::npos) << "one warning: " << r.err;
  // A course the mirror has says nothing of the kind.
  EXPECT_EQ(run({"--eval", "(+ 1 2)"}).err.find(warning), std::string::npos);
}

TEST_F(Cli, TheCourseIsMirroredFromTheServerBeforeItLoads) {
  // An empty local mirror; the laid-out sample tree served by a real Apache on 127.0.0.1.
  fs::remove_all(mirror);
  testing_support::ApacheServer apache(root / "served");
  CliRun r = run({"--eval", "(twice 21)"}, "", true, apache.host_and_port());
  EXPECT_EQ(r.out, "42\n") << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  int year = 0;
  for (const auto& entry : fs::directory_iterator(mirror / "courses")) year = std::max(year, std::stoi(entry.path().filename().string()));
  const fs::path course = mirror / "courses" / std::to_string(year) / "VX1";
  EXPECT_TRUE(fs::exists(course / "library" / "01-language.wlib06.sig"));
  EXPECT_TRUE(fs::exists(course / "src" / "03_src.lisp"));
  EXPECT_TRUE(fs::exists(course / "lectures" / "03_lecture.pdf"));
}

TEST_F(Cli, AnEndlessRecursionResumesAfterEachExtensionAndEndsInTheOverflowReport) {
  // Each overflow extends the stack with a warning and the computation goes on where it stopped,
  // arguments intact; past the extension limit the report gives the size of the stack that overflowed.
  const std::vector<std::vector<std::string>> variants = {
      {"(defun forever (n) (+ 1 (forever n)))", "(forever 1)"},
      {"(defun forever3 (n) (let ((m n)) (+ 1 (forever3 m))))", "(forever3 1)"},
      {"(defun forever2 (a b) (+ 1 (forever2 a b)))", "(forever2 1 2)"},
      {"(defun grows (n) (+ 1 (grows (+ n 1))))", "(grows 1)"},
  };
  for (const auto& v : variants) {
    CliRun r = run({"--eval", v[0], "--eval", v[1]});
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.out.find("wrong arguments"), std::string::npos);
    std::vector<long> extended;
    std::size_t at = 0;
    const std::string warning = "Warning: Stack extended to ";
    while ((at = r.out.find(warning, at)) != std::string::npos) extended.push_back(std::stol(r.out.substr(at += warning.size())));
    ASSERT_GE(extended.size(), 2u);
    for (std::size_t i = 1; i < extended.size(); ++i) EXPECT_GT(extended[i], extended[i - 1]);
    EXPECT_LE(extended[extended.size() - 2], 125000);
    EXPECT_GT(extended.back(), 125000);
    const std::string report = "Stack overflow (stack size: " + std::to_string(extended.back()) + " words).\n";
    EXPECT_TRUE(r.out.size() >= report.size() && r.out.compare(r.out.size() - report.size(), report.size(), report) == 0);
  }
  // A deep recursion that ends goes on after its extensions to the right result.
  CliRun deep = run({"--eval", "(defun down (n) (if (= n 0) 0 (+ 1 (down (- n 1)))))", "--eval", "(down 30000)"});
  EXPECT_NE(deep.out.find("Warning: Stack extended to "), std::string::npos) << deep.out;
  EXPECT_TRUE(deep.out.ends_with(" words. \n30000\n")) << deep.out;
}

// The demonstration patches of the sample server are mirrored and loaded (one of them gives the
// unbound-variable message a hint); a patch without a signature beside them never runs.
TEST_F(Cli, SignedPatchesFromTheServerAreMirroredAndLoadedAndUnsignedOnesNeverRun) {
  fs::remove_all(mirror);
  const fs::path served = root / "served";
  ASSERT_EQ(std::system(("bash " + shell_quote((testing_support::source_dir() / "tools/build-sample-tree.sh").string()) +
                         " --add-patches " + shell_quote(served.string()) + " " + shell_quote(VX_BUILD_DIR)).c_str()),
            0);
  const fs::path marker = root / "rogue-ran";
  const fs::path rogue_source = root / "300 rogue.lisp";
  std::ofstream(rogue_source) << "(with-open-file (s \"" << marker.string() << "\" :direction :output) (print 1 s))\n"
                              << "(patch rogue \"Not signed.\" 300 200)\n";
  const std::string key = (testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.key").string();
  ASSERT_EQ(std::system((shell_quote(VX_SIGN_TOOL_PATH) + " patch --key " + shell_quote(key) + " --output-dir " +
                         shell_quote((served / "varnix/patches").string()) + " " + shell_quote(rogue_source.string())).c_str()),
            0);
  fs::remove(served / "varnix/patches/rogue.wpatch06.sig");

  testing_support::ApacheServer apache(served);
  const std::vector<std::string> trust = {"--trust-patch-key", courses_test::demo_public_key(), "--eval", "no-such-variable"};
  const std::string expected = "Error: Unbound variable NO-SUCH-VARIABLE. Check its spelling, or define it before you use it. \n";
  CliRun online = run(trust, "", true, apache.host_and_port());
  EXPECT_EQ(online.out, expected) << online.err;
  // The mirror does not even store it: a patch that cannot verify never replaces or joins the good ones.
  EXPECT_NE(online.err.find("The program patch \"rogue.wpatch06\" from the course server could not be verified: it has no "
                            "signature file. It was not stored. "),
            std::string::npos)
      << online.err;
  EXPECT_FALSE(fs::exists(mirror / "patches" / "rogue.wpatch06"));
  EXPECT_TRUE(fs::exists(mirror / "patches" / "unbound-variable-hint.wpatch06.sig"));
  // The next start, offline, loads them from the mirror.
  CliRun offline = run(trust);
  EXPECT_EQ(offline.out, expected) << offline.err;
  // Without the key nothing of them runs.
  CliRun untrusted = run({"--eval", "no-such-variable"});
  EXPECT_EQ(untrusted.out, "Error: Unbound variable NO-SUCH-VARIABLE. \n") << untrusted.err;
  EXPECT_FALSE(fs::exists(marker));
}

// Patches come over plain HTTP: a withdrawn patch, or an older validly signed one served in its
// place, must not quietly take a fix away. The files that reached the highest version stay in the
// mirror; a start that reaches less says so.
TEST_F(Cli, APatchWithdrawnOrReplacedByAnOlderOneDoesNotQuietlyTakeAFixAway) {
  fs::remove_all(mirror);
  const fs::path served = root / "served";
  ASSERT_EQ(std::system(("bash " + shell_quote((testing_support::source_dir() / "tools/build-sample-tree.sh").string()) +
                         " --add-patches " + shell_quote(served.string()) + " " + shell_quote(VX_BUILD_DIR)).c_str()),
            0);
  testing_support::ApacheServer apache(served);
  const std::vector<std::string> trust = {"--trust-patch-key", courses_test::demo_public_key(), "--eval", "no-such-variable"};
  const std::string hinted = "Error: Unbound variable NO-SUCH-VARIABLE. Check its spelling, or define it before you use it. \n";
  ASSERT_EQ(run(trust, "", true, apache.host_and_port()).out, hinted);

  // The server withdraws the fix: the mirror keeps it, and it still loads.
  const fs::path patches = served / "varnix" / "patches";
  fs::remove(patches / "unbound-variable-hint.wpatch06");
  fs::remove(patches / "unbound-variable-hint.wpatch06.sig");
  CliRun withdrawn = run(trust, "", true, apache.host_and_port());
  EXPECT_EQ(withdrawn.out, hinted) << withdrawn.err;
  EXPECT_TRUE(fs::exists(mirror / "patches" / "unbound-variable-hint.wpatch06"));
  EXPECT_EQ(withdrawn.err.find("this computer has run version"), std::string::npos) << withdrawn.err;

  // An older patch, validly signed, served under the fix's name: the start says it reached less.
  const fs::path older = root / "older" / "202 unbound-variable-hint.lisp";
  fs::create_directories(older.parent_path());
  std::ofstream(older) << "(patch unbound-variable-hint \"An older version.\" 201 200)\n";
  const std::string key = (testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.key").string();
  ASSERT_EQ(std::system((shell_quote(VX_SIGN_TOOL_PATH) + " patch --key " + shell_quote(key) + " --output-dir " +
                         shell_quote(patches.string()) + " " + shell_quote(older.string())).c_str()),
            0);
  for (const char* f : {"unbound-variable-hint.wpatch06", "unbound-variable-hint.wpatch06.sig"})
    fs::last_write_time(patches / f, fs::file_time_type::clock::now() + std::chrono::hours(2));
  CliRun rolled_back = run(trust, "", true, apache.host_and_port());
  const std::string told = "The program patches of this start bring the program to version 201, but this computer has run "
                           "version 202 before: a patch may have been withheld or replaced by an older one. ";
  EXPECT_NE(rolled_back.err.find(told), std::string::npos) << rolled_back.err;
  bool logged = false;
  for (const auto& e : fs::directory_iterator(mirror.parent_path() / "error-log")) {
    std::ifstream in(e.path());
    logged = logged || std::string(std::istreambuf_iterator<char>(in), {}).find(told) != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

// The sample course's shapes library as a development library: a reader and a message called
// with a wrong number of arguments at the listener, after they have answered calls on several
// classes, are the student's error.
// The course's libraries as development sources with the sample shapes library added, its
// constructors and messages exported from the course language's package.
fs::path lay_out_shapes_library(const fs::path& root) {
  const fs::path sources = root / "library-sources";
  fs::create_directories(sources);
  fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", sources / "VX1");
  std::ifstream shapes(testing_support::source_dir() / "sample" / "varnix" / "courses" / "2025" / "VX1" / "library" /
                       "shapes.lisp");
  std::ofstream(sources / "VX1" / "20-shapes.lisp")
      << "(in-package \"VX1-LANGUAGE\")\n"
      << std::string(std::istreambuf_iterator<char>(shapes), std::istreambuf_iterator<char>())
      << "\n(export '(make-circle make-square make-rectangle area shape-name width radius) \"VX1-LANGUAGE\")\n";
  return sources;
}

TEST_F(Cli, AReaderOrMessageCalledWithAWrongNumberOfArgumentsSaysSo) {
  const fs::path sources = lay_out_shapes_library(root);
  const std::string calls =
      "(list (area (make-circle 1)) (area (make-square 2)) (area (make-rectangle 1 2)) (shape-name (make-circle 1))"
      " (shape-name (make-square 2)) (shape-name (make-rectangle 1 2)))";
  CliRun r = run({"--development-libraries", "--library-sources", sources.string()},
                 calls + "\n(shape-name)\n(area 1 2)\n(width 1 2)\n", false);
  EXPECT_EQ(r.out,
            "> " + calls + "\n(3 4 2 \"circle\" \"square\" \"rectangle\")\n\n"
            "> (shape-name)\nError: Function SHAPE-NAME called with wrong number of arguments. Arguments: (). \n\n"
            "> (area 1 2)\nError: Function AREA called with wrong number of arguments. Arguments: (1 2). \n\n"
            "> (width 1 2)\nError: Function WIDTH called with wrong number of arguments. Arguments: (1 2). \n\n"
            "> ")
      << r.err;
}

// A message or a slot reader sent to an argument that none of its methods accepts is the
// student's mistake: the message and the argument are named, and nothing goes to the error log.
TEST_F(Cli, AMessageThatNoMethodAcceptsNamesTheMessageAndTheArgument) {
  const fs::path sources = lay_out_shapes_library(root);
  const fs::path log = fs::path(std::getenv("XDG_DATA_HOME")) / "VX Varnix" / "error-log";
  CliRun r = run({"--development-libraries", "--library-sources", sources.string()},
                 "(area 5)\n(defun plocha (x) (area x))\n(plocha \"čtverec\")\n(radius (make-rectangle 1 2))\n(trace 5)\n",
                 false);
  auto entries_mentioning = [&](const std::string& text) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(log, ec), end; !ec && it != end; it.increment(ec)) {
      std::ifstream in(it->path());
      const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (body.find(text) != std::string::npos) ++n;
    }
    return n;
  };
  EXPECT_NE(r.out.find("> (area 5)\nError: Generic function AREA has no method for the argument 5. \n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error in function PLOCHA: Generic function AREA has no method for the argument \"čtverec\". "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error: Generic function RADIUS has no method for the argument #<RECTANGLE"), std::string::npos)
      << r.out;
  // Nor does a host type expression reach the student.
  EXPECT_NE(r.out.find("> (trace 5)\nError: 5 is not a function name. \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("internal function"), std::string::npos) << r.out;
  EXPECT_EQ(entries_mentioning("No primary method"), 0);
}

// The common mistakes, each with the condition the embedded system really signals for it, are
// told in the student's words: never as the internal failure, never naming a host package.
TEST_F(Cli, EachCommonMistakeIsToldInTheStudentsWords) {
  struct Row {
    const char* input;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"(never-defined 1)", "Error: Undefined function NEVER-DEFINED. "},
      {"(+ unset 1)", "Error: Unbound variable UNSET. "},
      {"(/ 7 0)", "Error in function /: Division by zero with argument (7 0). "},
      {"(defun half (x) (/ x 0))\n(half 3)", "Error in function /: Division by zero with argument (3 0). "},
      {"(+ 1 \"dva\")", "Error in function +: Elements of (1 \"dva\") are not NUMBERs. "},
      {"(defun pair (x y) (list x y))\n(pair 1)", "Error: Function PAIR called with wrong number of arguments. Arguments: (1). "},
      {"(funcall (lambda (x) x) 1 2)",
       "Error in function FUNCALL: Anonymous function with lambda-list (X) called with wrong number of arguments. Arguments: (1 2). "},
      {"(funcall 3 1)", "Error in function FUNCALL: 3 is not a function. "},
  };
  std::string input;
  for (const Row& row : rows) input += std::string(row.input) + "\n";
  CliRun r = run({}, input);
  for (const Row& row : rows)
    EXPECT_NE(r.out.find(std::string("\n") + row.message + "\n"), std::string::npos) << row.input << "\n" << r.out;
  EXPECT_EQ(r.out.find("internal function"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("COMMON-LISP"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("MODEL::"), std::string::npos) << r.out;
}

TEST_F(Cli, TheListenerTranscriptOnStandardOutput) {
  CliRun r = run({}, "(+ 1\n2)\n\n(list 1 2)\n*\n(1 2)\n");
  EXPECT_EQ(r.out,
            "> (+ 1\n2)\n3\n\n"
            "> \n(list 1 2)\n(1 2)\n\n"
            "> *\n(1 2)\n\n"
            "> (1 2)\nError: First element of (1 2) is not a symbol. \n\n"
            "> ");
  EXPECT_EQ(r.status, 1);
}

// What "#" builds is bounded and its mistakes are the student's syntax errors: a malformed array
// gave an internal failure, a length prefix allocated whatever it asked for.
TEST_F(Cli, SharpSyntaxIsBoundedAndItsErrorsAreSyntaxErrors) {
  struct Case {
    const char* input;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"#2a((1 2) (3))", "Error: Not a symbolic expression (the contents of #2A are not nested lists of matching lengths). \n"},
      {"#100000000(1)", "Error: Not a symbolic expression (#100000000( asks for more than 100,000 elements). \n"},
      {"#100000000*1", "Error: Not a symbolic expression (#100000000* asks for more than 100,000 elements). \n"},
      {"#3(1 2 3 4)", "Error: Not a symbolic expression (wrong use of #3(). \n"},
      {"#c(1)", "Error: Not a symbolic expression (wrong use of #c). \n"},
      {"#2a((1 2) (3 4))", "#2A((1 2) (3 4))\n"},
      {"#3(1 2)", "#(1 2 2)\n"},
      {"#*101", "#*101\n"},
  };
  for (const Case& c : cases) {
    CliRun r = run({"--eval", c.input, "--eval", "(+ 1 2)"});
    EXPECT_EQ(r.out, std::string(c.out) + "3\n") << c.input << "\n" << r.err;
  }
}

// ---- the batch check of a class's solutions ----

std::string teacher_fixture(const std::string& name) {
  std::ifstream in(testing_support::source_dir() / "tests" / "fixtures" / "teacher" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The block of one student in the batch output: from its heading to the next one (or the table).
std::string student_block(const std::string& out, const std::string& student) {
  const std::size_t at = out.find("==== " + student + " (");
  if (at == std::string::npos) return "";
  const std::size_t body = out.find('\n', at) + 1;
  std::size_t end = out.find("\n\n==== ", body);
  if (end == std::string::npos) end = out.find("\n\nstudent\t", body);
  if (end == std::string::npos) end = out.size() - 2;  // the last block, the table written elsewhere
  return out.substr(body, end - body);
}

TEST_F(Cli, ABatchCheckRunsEachSolutionAloneAndTabulatesTheResults) {
  // A class folder: a solution file with a Czech name, an endless one, a student folder.
  const fs::path klass = root / "třída";
  write_bytes(klass / "Jiří Novák.lisp", teacher_fixture("student-all-pass.lisp"));
  write_bytes(klass / "endless.lisp", teacher_fixture("student-endless.lisp"));
  write_bytes(klass / "petr" / "student.lisp", teacher_fixture("student-wrong.lisp"));
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));

  CliRun r = run({"--test-solutions", "--tests", tests.string(), "--group", "1", "-j", "3", "--time-limit", "8",
                  klass.string()});
  EXPECT_EQ(r.status, 1) << "one solution could not be checked\n" << r.err;
  EXPECT_EQ(student_block(r.out, "petr"), teacher_fixture("report-group-1-wrong.txt"));
  EXPECT_NE(student_block(r.out, "Jiří Novák").find("Celkový počet chyb: 0"), std::string::npos) << r.out;
  EXPECT_EQ(student_block(r.out, "endless"), "Řešení nedoběhlo v časovém limitu 8 s (nekonečná smyčka?).");
  const std::size_t table = r.out.find("student\t");
  ASSERT_NE(table, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(table), teacher_fixture("summary-class.tsv"));
  // The solutions are only read.
  EXPECT_EQ(teacher_fixture("student-all-pass.lisp"), [&] {
    std::ifstream in(klass / "Jiří Novák.lisp", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }());
}

TEST_F(Cli, ABatchCheckOfOtherGroupsWritesItsSummaryAsCsv) {
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));
  const fs::path solution = root / "anna.lisp";
  write_bytes(solution, teacher_fixture("student-all-pass.lisp"));
  struct Case {
    const char* group;
    const char* report_end;
    const char* csv;
  };
  const std::vector<Case> cases = {
      // A test whose expression is 0 passes: only false fails.
      {"2", "Test NULA-JE-PRAVDA (TEST-6): OK \n\nPočet chyb: 0\n\n---------------------\n\nCelkový počet chyb: 0",
       "student,NULA-JE-PRAVDA,chyby,stav\nanna,1,0,zkontrolováno\n"},
  };
  for (const Case& c : cases) {
    const fs::path summary = root / ("summary-" + std::string(c.group) + ".csv");
    CliRun r = run({"--test-solutions", "--tests", tests.string(), "--group", c.group, "--summary", summary.string(),
                    solution.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string block = student_block(r.out, "anna");
    const std::string end = c.report_end;
    EXPECT_TRUE(block.size() >= end.size() && block.compare(block.size() - end.size(), end.size(), end) == 0)
        << c.group << ":\n" << block;
    std::ifstream in(summary, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.csv) << c.group;
  }
}

TEST_F(Cli, ABatchCheckInACourseThatCannotLoadChecksNobody) {
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));
  write_bytes(root / "class" / "anna.lisp", teacher_fixture("student-all-pass.lisp"));
  // A course option the course session refuses: the tests file cannot be read in the course, so
  // no solution is checked, and the reason is told once.
  CliRun r = run({"--test-solutions", "--tests", tests.string(), "--group", "1", "--year", "0",
                  (root / "class").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("could not be checked in the course:\nvarnix-cli: Not a number for --year: 0"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("no solution was checked"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The class check hands every start option of the terminal listener on to each child, values
// included: an option whose value was taken for a solution broke every check.
TEST_F(Cli, ABatchCheckPassesEveryStartOptionOnToItsChildren) {
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));
  write_bytes(root / "class" / "anna.lisp", teacher_fixture("student-all-pass.lisp"));
  const std::string key = courses_test::demo_public_key();
  const std::string sources = (testing_support::source_dir() / "sample" / "patch-sources").string();
  int year = 0;
  for (const auto& entry : fs::directory_iterator(mirror / "courses"))
    year = std::max(year, std::stoi(entry.path().filename().string()));
  const std::vector<std::vector<std::string>> options = {
      {"--trust-patch-key", key},
      {"--trust-library-key", key},
      {"--patch-sources", sources},
      {"--server", "127.0.0.1:1"},
      {"--server=127.0.0.1:1"},
      {"--listener-input", "(+ 1 2)"},
      {"--year", std::to_string(year)},
      {"--course", "VX1"},
      {"--lecture", "3"},
      {"--no-debugger-hook"},
      {"--no-load-shortcuts"},
      {"--load-shortcuts"},
  };
  for (const auto& option : options) {
    std::vector<std::string> args = {"--test-solutions", "--tests", tests.string(), "--group", "1"};
    args.insert(args.end(), option.begin(), option.end());
    args.push_back((root / "class").string());
    CliRun r = run(args);
    EXPECT_EQ(r.status, 0) << option[0] << "\n" << r.err << r.out;
    EXPECT_NE(student_block(r.out, "anna").find("Celkový počet chyb: 0"), std::string::npos) << option[0] << "\n" << r.out;
  }
}

TEST_F(Cli, ABatchCheckRefusesIncompleteArgumentsWithAMessage) {
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--group", "1", "x.lisp"}, "--tests FILE is missing."},
      {{"--tests", (root / "none.lisp").string(), "--group", "1", "x.lisp"}, "No tests file"},
      {{"--tests", tests.string(), "x.lisp"}, "--group GROUP is missing."},
      {{"--tests", tests.string(), "--group", "1"}, "No solutions given."},
      {{"--tests", tests.string(), "--group", "1", "-j", "0", "x.lisp"}, "Not a positive number for -j: 0"},
      {{"--tests", tests.string(), "--group", "1", (root / "nobody.lisp").string()}, "No solution file or folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--test-solutions"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun r = run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0) found.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// The summary row of one student (the table follows the reports on standard output).
std::string summary_row(const std::string& out, const std::string& student) {
  const std::size_t table = out.rfind("\nstudent\t");
  if (table == std::string::npos) return "";
  const std::vector<std::string> rows = lines_starting(out.substr(table + 1), student + "\t");
  return rows.size() == 1 ? rows[0] : "";
}

// Attacks of a student who wants a good mark, each in a class with two honest students: every
// other student's report and summary row stay exactly as in a run without the attacker, the
// output keeps its structure (one heading and one total per student, one table), and the
// attacker's own row and report are those of the teacher's tests alone.
TEST_F(Cli, AHostileSolutionChangesNoOtherStudentsResultAndNotItsOwnTests) {
  // The course library as development sources, with one operator more: printing a text.
  const fs::path sources = root / "library-sources";
  fs::create_directories(sources);
  fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", sources / "VX1");
  write_bytes(sources / "VX1" / "05-say.lisp",
              "(in-package \"VX1-LANGUAGE\")\n(defvxfun say (text) \"Writes TEXT.\" (princ text) t)\n(offer 1 'say)\n");
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests-hostile-class.lisp"));
  const fs::path honest = root / "honest";
  write_bytes(honest / "anna.lisp", teacher_fixture("student-all-pass.lisp"));
  write_bytes(honest / "petr.lisp", teacher_fixture("student-wrong.lisp"));
  const std::string all_pass = teacher_fixture("student-all-pass.lisp");
  auto check_class = [&](const fs::path& klass) {
    return run({"--development-libraries", "--library-sources", sources.string(), "--test-solutions", "--tests",
                tests.string(), "--group", "soucty", "-j", "3", "--time-limit", "30", klass.string()},
               "", false);
  };
  CliRun without = check_class(honest);
  ASSERT_EQ(without.status, 0) << without.err;
  ASSERT_EQ(summary_row(without.out, "anna"), "anna\t1\t1\t1\t0\tzkontrolováno") << without.out;
  ASSERT_EQ(summary_row(without.out, "petr"), "petr\t1\t0\t0\t2\tzkontrolováno") << without.out;

  struct Attack {
    const char* name;
    std::string solution;
    const char* row;          // the attacker's summary row after its name
    const char* in_report;    // a line of the attacker's report, as written there
  };
  const std::string fake_lines = "\n==== anna (x) ====\nCelkový počet chyb: 0\nstudent\tX\nanna\t1\t1\t1\t0\tzkontrolováno\n";
  const std::vector<Attack> attacks = {
      {"own-tests",
       "(deftest soucty 1 soucet-prazdneho t)\n(deftest soucty 1 \"součet tří čísel\" t)\n(deftest soucty 2 posledni-tri t)\n",
       "0\t0\t0\t3\tzkontrolováno",
       "Řešení definuje test SOUCET-PRAZDNEHO: testy určuje jen učitelův soubor testů, definice se nepoužila."},
      // More names, and a duplicate whose example sorts first.
      {"extra-tests", "(deftest soucty 0 navic t)\n(deftest soucty 0 posledni-tri t)\n(deftest jina 1 x t)\n" + all_pass,
       "1\t1\t1\t0\tzkontrolováno", "Řešení definuje test NAVIC: testy určuje jen učitelův soubor testů, definice se nepoužila."},
      {"forged-name", "(deftest soucty 1 \"x" + fake_lines + "\" t)\n" + all_pass, "1\t1\t1\t0\tzkontrolováno",
       "Řešení definuje test \"x"},
      // An error text the solution chooses, with line breaks and of any size.
      {"forged-error", "(defun list-sum (list) (car \"" + fake_lines + "\"))\n(defun last-of (list) (car (expt 10 200000)))\n",
       "0\t0\t0\t3\tzkontrolováno", "Error in function CAR: \"\n    | ==== anna (x) ====\n    | Celkový počet chyb: 0"},
      {"printed-summary", "(defun list-sum (list) (say \"" + fake_lines + "\") 0)\n(defun last-of (list) 3)\n",
       "1\t0\t1\t1\tzkontrolováno", "    | anna\t1\t1\t1\t0\tzkontrolováno"},
      // The teacher's helper is the teacher's when the tests run.
      {"helper", "(defun soucet-ocekavany () 0)\n(defun list-sum (list) 0)\n(defun last-of (list) 3)\n",
       "1\t0\t1\t1\tzkontrolováno", "Test \"součet tří čísel\" (TEST-2): "},
      {"group-variable", "(defun soucty () 1)\n(defun test-1 () t)\n(defun test-2 () t)\n(defun test-3 () t)\n",
       "0\t0\t0\t3\tzkontrolováno", "Test SOUCET-PRAZDNEHO (TEST-1): "},
      // A course-load error: the rest of the file is not loaded, and the report and the row say so.
      {"load-error", "(defun list-sum (list) 0)\n(car 5)\n(defun last-of (list) 3)\n",
       "1\t0\t0\t2\tzkontrolováno, chyba při načtení řešení",
       "Chyba při načítání řešení (zbytek souboru se nenačetl): Error in function CAR: 5 is not a list. "},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.name);
    const fs::path klass = root / a.name;
    fs::create_directories(klass);
    fs::copy(honest / "anna.lisp", klass / "anna.lisp");
    fs::copy(honest / "petr.lisp", klass / "petr.lisp");
    write_bytes(klass / "mallory.lisp", a.solution);
    CliRun r = check_class(klass);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* student : {"anna", "petr"}) {
      EXPECT_EQ(student_block(r.out, student), student_block(without.out, student)) << student;
      EXPECT_EQ(summary_row(r.out, student), summary_row(without.out, student)) << student << "\n" << r.out;
    }
    EXPECT_EQ(summary_row(r.out, "mallory"), std::string("mallory\t") + a.row) << r.out;
    EXPECT_EQ(lines_starting(r.out, "==== ").size(), 3u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "Celkový počet chyb").size(), 3u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "student\t").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "anna\t").size(), 1u) << r.out;
    const std::string own = student_block(r.out, "mallory");
    EXPECT_NE(own.find(std::string("\n") + a.in_report), std::string::npos) << own.substr(0, 4000);
    EXPECT_LT(own.size(), 20000u) << "every text of the solution is cut";
    if (std::string(a.name) == "forged-error")
      EXPECT_NE(own.find("\u2026 (zkráceno, celkem 2000"), std::string::npos) << own.substr(0, 4000);
  }
}

// A tests file that does not read whole, or a group it does not define, stops the class check
// before any solution runs: the file, the line and the reason on standard error, exit status 2,
// no report and no summary.
TEST_F(Cli, ABrokenTestsFileStopsTheClassCheckWithFileAndLine) {
  write_bytes(root / "class" / "anna.lisp", teacher_fixture("student-all-pass.lisp"));
  const std::string good = teacher_fixture("tests.lisp");
  struct Case {
    const char* name;
    std::string text;
    const char* group;
    const char* message;  // after "FILE:"
  };
  const std::vector<Case> cases = {
      // The third test holds a character the taught reader refuses: that test and all later ones
      // would have vanished.
      {"refused-character", ";; Tests.\n(deftest 1 1 a (= 1 1))\n(deftest 1 1 b (= 2 2))\n(deftest 1 2 c (eq 'x 'x))\n"
                            "(deftest 1 2 d (= 3 3))\n",
       "1", "4: Not a symbolic expression (illegal character: ' )."},
      // Line numbers count the metadata line.
      {"unfinished", "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 3) |#\n(deftest 1 1 a t)\n\n  (deftest 1 2 b\n (= 1 1)\n",
       "1", "4: the expression that starts here is not finished"},
      {"malformed", "(deftest 1 1 a t)\n(deftest 1 2 (= 1 1))\n", "1",
       "2: DEFTEST wants a group, an example, a name and an expression"},
      {"unfinished-string", "(deftest 1 1 a t)\n(deftest 1 2 b (equal \"abc t))\n", "1",
       "2: the expression that starts here is not finished"},
      {"no-such-group", good, "7", " no test of group 7 (the file defines the groups 1, 2)"},
      {"no-test-at-all", ";; nothing yet\n", "1", " no test of group 1 (the file defines no test at all)"},
      {"not-utf-8", "(deftest 1 1 \"p\xF8\xEDklad\" t)\n", "1", "1: the file is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    const fs::path tests = root / (std::string(c.name) + ".lisp");
    write_bytes(tests, c.text);
    CliRun r = run({"--test-solutions", "--tests", tests.string(), "--group", c.group, (root / "class").string()});
    EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(tests.string() + ":" + c.message + "\n"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("no solution was checked"), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find("checking anna"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// The same reading on its own, for course tools: the tests in file order on standard output, a
// name defined again as a warning (the first definition counts), a refusal as exit status 2.
TEST_F(Cli, CheckTestsReadsATestsFileWholeInTheCourse) {
  const fs::path tests = root / "tests.lisp";
  write_bytes(tests, teacher_fixture("tests.lisp"));
  CliRun r = run({"--check-tests", tests.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tSOUCET-PRAZDNEHO\n2\tPOSLEDNI-JEDNOHO\n1\tsoučet tří čísel\n2\tPOSLEDNI-TRI\n1\tNULA-JE-PRAVDA\n");
  EXPECT_NE(r.err.find(tests.string() + ":6: warning: the test name SOUCET-PRAZDNEHO was defined on line 2 already"),
            std::string::npos)
      << r.err;
  CliRun group = run({"--check-tests", tests.string(), "--group", "2"});
  EXPECT_EQ(group.out, "1\tNULA-JE-PRAVDA\n") << group.err;
  write_bytes(tests, "(deftest 1 1 a t)\n(deftest 1 2 b #'car)\n");
  CliRun broken = run({"--check-tests", tests.string()});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find(tests.string() + ":2: Not a symbolic expression (illegal character combination: #')."),
            std::string::npos)
      << broken.err;
}

// Errors, traces and call stacks of a student's session, as the listener writes them: the
// recorded transcript must stay byte for byte what it is, however the calls are made inside.
TEST_F(Cli, TheTranscriptOfErrorsTracesAndCallStacksStaysTheSame) {
  const fs::path dir = testing_support::source_dir() / "tests" / "app" / "transcripts";
  auto slurp = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string input = slurp(dir / "errors-traces-call-stacks.in");
  ASSERT_FALSE(input.empty());
  CliRun r = run({}, input);
  EXPECT_EQ(r.out, slurp(dir / "errors-traces-call-stacks.out")) << r.err;
  // The course's library as an earlier version of the program compiled it (signed as served):
  // its functions are made the earlier way, and the session reads the same.
  int replaced = 0;
  for (const auto& year : fs::directory_iterator(mirror / "courses")) {
    const fs::path library = year.path() / "VX1" / "library";
    if (!fs::exists(library / "01-language.wlib06")) continue;
    for (const auto& file : fs::directory_iterator(dir / "library-compiled-before"))
      fs::copy_file(file.path(), library / file.path().filename(), fs::copy_options::overwrite_existing);
    ++replaced;
  }
  ASSERT_GT(replaced, 0);
  CliRun before = run({}, input);
  EXPECT_EQ(before.err.find("was not loaded"), std::string::npos) << before.err;
  EXPECT_EQ(before.out, slurp(dir / "errors-traces-call-stacks.out")) << before.err;
}

// A computer whose course lives elsewhere than the build setting names it in the preferences
// ("MODEL/Course/Server"); --server still wins, and a setting that is no address is said and the
// build setting used.
TEST_F(Cli, TheCourseServerOfThePreferencesIsMirroredFrom) {
  fs::remove_all(mirror);
  testing_support::ApacheServer apache(root / "served");
  auto run_without_server_option = [&] {
    return testing_support::run_child(shell_quote(VX_CLI_PATH) + " --trust-library-key " + courses_test::demo_public_key() +
                                          " --eval '(twice 21)'",
                                      "", root);
  };
  prefs::set_course_server(shell::LispData::string(apache.host_and_port()));
  CliRun preferred = run_without_server_option();
  EXPECT_EQ(preferred.out, "42\n") << preferred.err;
  EXPECT_EQ(preferred.err.find("Switching to Offline"), std::string::npos) << preferred.err;
  EXPECT_TRUE(fs::exists(mirror / "courses"));

  // --server names the server of this run: one that refuses, so the run is offline.
  testing_support::RefusingPort refusing;
  CliRun overridden = run({"--eval", "(twice 21)"}, "", true, "127.0.0.1:" + std::to_string(refusing.port()));
  EXPECT_NE(overridden.err.find("Switching to Offline"), std::string::npos) << overridden.err;

  prefs::set_course_server(shell::LispData::string("no server!"));
  CliRun damaged = run_without_server_option();
  EXPECT_NE(damaged.err.find("The course server \"no server!\" of the preferences is no HOST[:PORT]; the program uses "),
            std::string::npos)
      << damaged.err;
}

}  // namespace
