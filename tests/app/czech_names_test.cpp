// Czech letters in every name a student meets: the home folder, a chosen user directory, a course
// file from the server, a development library folder and a file loaded by name. The terminal
// listener runs as a child process against a real Apache on 127.0.0.1, from start-up through the
// mirror, the course load, compiling libraries, loading a file and the error log.
#include <gtest/gtest.h>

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

using testing_support::shell_quote;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CzechNames : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vx-czech-" + std::to_string(rd()) + std::to_string(rd()));
    courses_test::lay_out_sample(root / "served", root / "unused-mirror");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path served_course() {
    int year = 0;
    for (const auto& e : fs::directory_iterator(root / "served" / "varnix" / "courses"))
      year = std::max(year, std::stoi(e.path().filename().string()));
    return root / "served" / "varnix" / "courses" / std::to_string(year) / "VX1";
  }

  testing_support::ChildRun run(const fs::path& home, const std::string& server, const std::vector<std::string>& args) {
    std::string command = "timeout 120 env HOME=" + shell_quote(home.string()) +
                          " XDG_CONFIG_HOME=" + shell_quote((home / ".config").string()) +
                          " XDG_DATA_HOME=" + shell_quote((home / ".local" / "share").string()) +
                          " XDG_CACHE_HOME=" + shell_quote((home / ".cache").string()) + " " +
                          shell_quote(VX_CLI_PATH) + " --server " + server + " --trust-library-key " +
                          courses_test::demo_public_key();
    for (const auto& a : args) command += " " + shell_quote(a);
    return testing_support::run_child(command, "", root);
  }
};

TEST_F(CzechNames, EveryNameWithHackyAndCarkyWorksFromStartUpToTheLog) {
  struct Case {
    const char* home;
    const char* user_dir;         // "" for the default one in the home
    const char* library_sources;  // "" for the signed libraries of the mirror
  };
  const std::vector<Case> cases = {
      {"Jiří Novák", "", ""},
      {"jan", "Škola/Lisp", ""},
      {"Žofie", "Dokumenty/Úkoly", "Knihovny/Čeština"},
      {"ascii", "", "Vývoj"},
  };
  // A course file named in Czech, served by the real server; it depends on a course file.
  const fs::path served_file = served_course() / "src" / "03_řešení_examples.lisp";
  std::ofstream(served_file) << "#| varnix-plist: (:YEAR " << served_course().parent_path().filename().string()
                             << " :COURSE \"VX1\" :LECTURE 3 :LOADP T :DEPENDS-ON (\"03_src\")) |#\n"
                             << "(defun řešení (x) (twice x))\n(defun věta () \"Příliš žluťoučký kůň\")\n";
  testing_support::ApacheServer apache(root / "served");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    const fs::path home = root / "homes" / c.home;
    fs::create_directories(home / ".config" / ".vx-varnix");
    if (*c.user_dir) {
      // The user directory as the preferences window stores it.
      fs::create_directories(root / c.user_dir);
      std::ofstream(home / ".config" / ".vx-varnix" / "2.0.ini")
          << "[General]\ncopied-old-preferences=T\n\n[MODEL]\nSystem\\User%20Path=\"\\\"" << (root / c.user_dir).string()
          << "/\\\"\"\n";
    }
    std::vector<std::string> args;
    if (*c.library_sources) {
      fs::create_directories(root / c.library_sources);
      fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", root / c.library_sources / "VX1",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      args = {"--development-libraries", "--library-sources", (root / c.library_sources).string()};
    }
    const fs::path mine = home / "Moje soubory" / "můj_úkol.lisp";
    fs::create_directories(mine.parent_path());
    std::ofstream(mine) << "(defun pozdrav () \"Ahoj, světe\")\n(pozdrav)\n";
    for (const char* a : {"--eval", "(list (řešení 21) (věta))", "--load", "", "--eval", "(pozdrav)"})
      args.push_back(*a ? a : mine.string());

    const testing_support::ChildRun r = run(home, apache.host_and_port(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "(42 \"Příliš žluťoučký kůň\")\nPOZDRAV\n\"Ahoj, světe\"\n\"Ahoj, světe\"\n") << r.err;
    EXPECT_EQ(r.err.find("extended characters"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(";; File \"03_řešení_examples.lisp\"..."), std::string::npos) << r.err;
    // The mirrored copy carries the server's name; the student's file is unchanged.
    bool mirrored = false;
    for (const auto& e : fs::recursive_directory_iterator(home / ".local" / "share"))
      if (e.path().filename() == "03_řešení_examples.lisp") mirrored = read_all(e.path()) == read_all(served_file);
    EXPECT_TRUE(mirrored);
    EXPECT_EQ(read_all(mine), "(defun pozdrav () \"Ahoj, světe\")\n(pozdrav)\n");
    if (*c.library_sources) EXPECT_TRUE(fs::exists(root / c.library_sources / "VX1" / "01-language.wlib06"));

    // A second start with the server gone: the mirrored course loads, the switch is logged.
    const testing_support::ChildRun offline = run(home, "127.0.0.1:1", {"--eval", "(řešení 2)"});
    EXPECT_EQ(offline.out, "4\n") << offline.err;
    bool logged = false;
    for (const auto& e : fs::recursive_directory_iterator(home / ".local" / "share"))
      if (e.path().extension() == ".log") logged = read_all(e.path()).find("Backtrace (innermost first):") != std::string::npos;
    EXPECT_TRUE(logged) << offline.err << "the switch to offline is logged with its backtrace";
  }
}

}  // namespace
