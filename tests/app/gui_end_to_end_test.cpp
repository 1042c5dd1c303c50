// The real program end to end: varnix started as a child process on the offscreen platform, with a
// private home, against the sample course served by a real Apache on 127.0.0.1. A scripted session
// types into the listener and prints its text when the window closes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/courses/sample_served.h"
#include "support/apache_fixture.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

using ProgramRun = testing_support::ChildRun;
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
  ProgramRun run(const std::string& server, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& options = {"--trust-library-key", courses_test::demo_public_key()}) {
    const fs::path home = root / "home";
    // A session that hangs is ended (status 124) rather than holding the test up.
    std::string command = "timeout 60 env HOME=" + shell_quote(home.string()) +
                          " XDG_CONFIG_HOME=" + shell_quote((home / "config").string()) +
                          " XDG_DATA_HOME=" + shell_quote((home / "data").string()) +
                          " XDG_CACHE_HOME=" + shell_quote((home / "cache").string()) +
                          " XDG_RUNTIME_DIR=" + shell_quote(root.string()) + " QT_QPA_PLATFORM=offscreen " +
                          shell_quote(VX_PROGRAM_PATH) + " --server " + server + " --quit-after-input --print-listener";
    for (const std::string& option : options) command += " " + shell_quote(option);
    for (const std::string& input : inputs) command += " --listener-input " + shell_quote(input);
    return testing_support::run_child(command, "", root);
  }
};

TEST_F(GuiEndToEnd, TheListenerOfTheSampleCourseEvaluatesTypedInput) {
  testing_support::ApacheServer apache(root / "served");
  const ProgramRun r = run(apache.host_and_port(), {"(+ 1 2)", "(list (twice 4) (length (list 1 2 3)))", "(car 5)", "(+ 1",
                                             "2)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "> (+ 1 2)\n3\n\n"
            "> (list (twice 4) (length (list 1 2 3)))\n(8 3)\n\n"
            "> (car 5)\nError in function CAR: 5 is not a list. \n\n"
            "> (+ 1\n2)\n3\n\n"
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
  EXPECT_EQ(again.out, "> (first (list 7 8))\n7\n\n> \n") << again.err;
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

}  // namespace
