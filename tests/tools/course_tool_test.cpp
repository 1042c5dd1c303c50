// vx-course as a teacher runs it: `check` on courses with the mistakes a student's start would
// find (each told as FILE:LINE), `check` on the sample course (exactly its deliberately broken
// files), `build` into a server tree that varnix-cli loads with the signatures checked, the
// library's warnings in the build output, and `keygen`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_child;
using testing_support::shell_quote;

// Creates the missing parent folders and replaces a file that is already there, so a test can lay
// out a new file or damage an existing one with the same call.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 1 September 2025, 00:00 UTC, as a universal time.
const char* kStartTime = "3965673600";

// Gives each test its own small valid course and library in a temporary folder, and runs the real
// vx-course binary on them through the shell. Tests damage or extend these files and then look at
// the exit status and at the two output streams.
class CourseTool : public ::testing::Test {
 protected:
  fs::path root, course, library;

  void SetUp() override {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    root = fs::temp_directory_path() / ("vx-course-tool-" + std::to_string(rd()) + std::to_string(rd()));
    // A course of two lectures, laid out as YEAR/NAME, with the sample course's library.
    course = root / "kurzy" / "2025" / "KURZ";
    library = root / "knihovna";
    fs::create_directories(library);
    fs::copy(testing_support::source_dir() / "sample" / "library-sources" / "VX1", library);
    write(course / "plist.lisp", std::string("(:START-TIME ") + kStartTime +
                                     "\n :LAST-LECTURE 2\n :LECTURE-NAMES ((1 . \"Čísla\") (2 . \"Funkce\")))\n");
    write(course / "src" / "01_src.lisp",
          "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 1 :LOADP T :DEPENDS-ON NIL) |#\n"
          ";; Dvojnásobek čísla.\n(defun dvakrat (x)\n  (* 2 x))\n");
    // The second lecture calls dvakrat from the first, so it works only when lecture 1 is loaded
    // before it.
    write(course / "src" / "02_src.lisp",
          "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2 :LOADP T) |#\n"
          "(defun ctyrikrat (x)\n  (dvakrat (dvakrat x)))\n");
    // Both tests hold for the sources above: dvakrat of 1 is 2, and ctyrikrat of 1 doubles twice
    // to 4.
    write(course / "teacher" / "tests.lisp",
          "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2) |#\n"
          "(deftest 1 1 dvakrat-jedna (= (dvakrat 1) 2))\n(deftest 1 2 ctyrikrat-jedna (= (ctyrikrat 1) 4))\n");
    write(course / "student" / "student.lisp", "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2) |#\n");
  }
  void TearDown() override {
    // With an error code a folder that cannot be removed does not turn a passed test into a failed
    // one.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  testing_support::ChildRun tool(const std::string& arguments) {
    // The academic year is fixed for this one command, so the results do not depend on the day the
    // tests run. The arguments are pasted in as shell text: callers must quote their paths. The
    // redirection files land in root, where the next run overwrites them.
    return run_child("VX_ACADEMIC_YEAR=2026 " + shell_quote(VX_COURSE_TOOL_PATH) + " " + arguments, "", root);
  }
  testing_support::ChildRun check(const fs::path& dir, const fs::path& sources) {
    return tool("check " + shell_quote(dir.string()) + " --library-sources " + shell_quote(sources.string()));
  }
  // The files named in the check's report, relative to DIR.
  static std::set<std::string> reported_files(const std::string& report, const fs::path& dir) {
    // With the folder /t, the line "/t/src/a.lisp:3: error: x" has its first colon at 13 and a
    // prefix of 3 characters, which leaves the 10 characters "src/a.lisp". The folder's own path
    // must not contain a colon. Being a set, it holds a file with several findings once.
    std::set<std::string> files;
    std::istringstream in(report);
    std::string line;
    const std::string prefix = dir.string() + "/";
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) files.insert(line.substr(prefix.size(), line.find(':') - prefix.size()));
    return files;
  }
};

TEST_F(CourseTool, CheckPassesACourseWithoutMistakes) {
  auto r = check(course, library);
  // A passing check is silent: status 0 and nothing on standard output.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CourseTool, CheckTellsEachMistakeWithItsFileAndLine) {
  // One mistake: make() plants it in a fresh copy of the course or library, and expected is the
  // file, line and opening words that the report must then contain.
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string expected;  // the start of a line of the report, after the course folder
    // Selects the folder that expected is relative to: the library when true, the course
    // otherwise.
    bool in_library = false;
  };
  const std::vector<Case> cases = {
      {"a macro used before it is visible",
       [&] {
         write(library / "20-later.lisp",
               "(in-package \"VX1-LANGUAGE\")\n(defvxfun use-it (x)\n  (thrice x))\n"
               "(defvxmacro thrice (vx-fun thrice language:function (x) (cl:list 'cl:* 3 x)))\n");
       },
       "20-later.lisp:3: warning: VX1-LANGUAGE::THRICE is used before its definition", true},
      {"a library that does not compile",
       [&] { write(library / "20-broken.lisp", "(in-package \"VX1-LANGUAGE\")\n\n(defvxfun broken (x)\n  (cl:* 2 x)\n"); },
       "20-broken.lisp:3: error: The expression that starts here is not finished.", true},
      {"a tests.lisp line the taught reader refuses",
       [&] {
         write(course / "teacher" / "tests.lisp",
               "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2) |#\n"
               "(deftest 1 1 dvakrat-jedna (= (dvakrat 1) 2))\n(deftest 1 2 dvojtecka (= (dvakrat 2) cl:4))\n");
       },
       "teacher/tests.lisp:3: error: "},
      {"a damaged plist.lisp",
       [&] { write(course / "plist.lisp", "\n(:START-TIME 3965673600\n :LAST-LECTURE 2\n"); },
       "plist.lisp:2: error: The property list cannot be read"},
      {"a start time that is not a time",
       [&] { write(course / "plist.lisp", "(:LAST-LECTURE 2\n :START-TIME \"1. září\")\n"); },
       "plist.lisp:2: error: :START-TIME \"1. září\" is not valid here"},
      {"a start time of another academic year",
       [&] { write(course / "plist.lisp", "(:LAST-LECTURE 2\n :START-TIME 4122000000)\n"); },
       "plist.lisp:2: error: :START-TIME 4122000000 is 2030-08-15, outside the academic year 2025/26"},
      {"a missing dependency",
       [&] {
         write(course / "src" / "02_src.lisp",
               "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2 :LOADP T :DEPENDS-ON (\"zadny\")) |#\n"
               "(defun ctyrikrat (x)\n  (dvakrat (dvakrat x)))\n");
       },
       "src/02_src.lisp:1: error: This file depends on \"zadny\", which is not a file of the course."},
      {"a circle",
       [&] {
         // First half of the circle: 01_src asks for 02_src, and the file written next asks for
         // 01_src.
         write(course / "src" / "01_src.lisp",
               "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 1 :LOADP T :DEPENDS-ON (\"02_src\")) |#\n"
               "(defun dvakrat (x)\n  (* 2 x))\n");
         // This file moves to lecture 1 as well, so both ends of the circle belong to the same
         // lecture.
         write(course / "src" / "02_src.lisp",
               "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 1 :LOADP T :DEPENDS-ON (\"01_src\")) |#\n");
       },
       "src/01_src.lisp:1: error: This file and the files it depends on depend on each other in a circle."},
      {"a missing dependency course",
       [&] {
         write(course / "plist.lisp", std::string("(:START-TIME ") + kStartTime +
                                          "\n :DEPENDENCY-COURSES ((:NAME \"ZAKLAD\" :YEAR 2025)))\n");
       },
       "plist.lisp:2: error: The dependency course ZAKLAD of 2025 was not found"},
      {"a damaged metadata line",
       [&] { write(course / "src" / "01_src.lisp", "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE |#\n(+ 1 2)\n"); },
       "src/01_src.lisp:1: error: The metadata line cannot be read"},
      {"a function the lecture cannot read",
       [&] {
         write(course / "src" / "02_src.lisp",
               "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2 :LOADP T) |#\n\n(defun ctyrikrat (x)\n"
               "  (dvakrat (dvakrat x))\n");
       },
       "src/02_src.lisp:3: error: "},
  };
  // Copied before the first case runs, while both folders are still as SetUp left them.
  const fs::path pristine_course = root / "pristine-course", pristine_library = root / "pristine-library";
  fs::copy(course, pristine_course, fs::copy_options::recursive);
  fs::copy(library, pristine_library, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders go before the copy: files that a case added, such as 20-later.lisp, would
    // otherwise stay for the next case, and fs::copy reports an error for files that already
    // exist.
    fs::remove_all(course);
    fs::remove_all(library);
    fs::copy(pristine_course, course, fs::copy_options::recursive);
    fs::copy(pristine_library, library, fs::copy_options::recursive);
    c.make();
    auto r = check(course, library);
    // Status 1 is wanted for warnings too: the first case plants nothing worse than a late
    // definition.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Joining paths only appends text, so a slash inside a message, as in 2025/26, comes through
    // unchanged.
    const std::string line = ((c.in_library ? library : course) / c.expected).string();
    // The added newlines tie the match to the start of a line, and the one before the report lets
    // its first line match too.
    EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << "wanted: " << line << "\nreport:\n" << r.out << r.err;
  }
}

// The sample course reports its deliberately broken files and nothing else; without them it passes.
TEST_F(CourseTool, CheckOfTheSampleCourseReportsExactlyItsDeliberatelyBrokenFiles) {
  const fs::path sample = testing_support::source_dir() / "sample" / "varnix" / "courses" / "2025" / "VX1";
  const fs::path sample_library = testing_support::source_dir() / "sample" / "library-sources" / "VX1";
  // Compared as a whole set below, so a file missing from the report fails the test just as an
  // extra one does. Both members of the circle are expected.
  const std::set<std::string> broken = {"src/03_broken_examples.lisp", "src/03_missing_examples.lisp",
                                        "src/03_circle_a_excercises.lisp", "src/03_circle_b_excercises.lisp",
                                        "src/notes.lisp"};
  auto r = check(sample, sample_library);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(reported_files(r.out, sample), broken) << r.out;
  EXPECT_NE(r.out.find(sample.string() + "/src/03_broken_examples.lisp:1: error: lecture 3: Error in function FIRST: 5 is not a list."),
            std::string::npos)
      << r.out;

  // The same course laid out as its own YEAR/NAME, without them (and without the file that only
  // depends on the broken one).
  const fs::path mended = root / "mended" / "2025" / "VX1";
  // Two levels up from VX1 is the courses folder. Its contents are copied, which gives
  // mended/2025/VX1, and the removals below touch the copy and not the source tree.
  fs::copy(sample.parent_path().parent_path(), root / "mended", fs::copy_options::recursive);
  for (const std::string& file : broken) fs::remove(mended / file);
  fs::remove(mended / "src" / "03_after_broken_examples.lisp");
  r = check(mended, sample_library);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

// A course built by vx-course loads in varnix-cli with its signatures checked; the build tells the
// author the library's warnings and what changed, and keeps another year's course unless told.
TEST_F(CourseTool, BuildLaysOutASignedCourseThatTheProgramLoads) {
  // The accented folder name goes through the shell and back, so quoting and file names have to
  // keep its UTF-8 bytes intact.
  const fs::path key = root / "klíč" / "kurz.key", tree = root / "server";
  fs::create_directories(key.parent_path());
  auto made = tool("keygen " + shell_quote(key.string()));
  // An assertion that ends the test, because the steps below need the key pair.
  ASSERT_EQ(made.status, 0) << made.err;
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be reading and writing for the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string public_key = read(fs::path(key.string() + ".pub"));
  // Keeps the first line without its newline, since the key is pasted unquoted into command lines
  // below, where a newline would end the command.
  public_key = public_key.substr(0, public_key.find('\n'));
  EXPECT_NE(made.out.find("--trust-library-key " + public_key), std::string::npos) << made.out;

  write(library / "20-later.lisp",
        "(in-package \"VX1-LANGUAGE\")\n(defvxfun early (x)\n  (later-op x))\n(defvxsop later-op (x) x)\n");
  // Kept as one string because the same build runs again later, once unchanged and once with an
  // extra option.
  const std::string build = "build " + shell_quote(course.string()) + " --key " + shell_quote(key.string()) +
                            " --out " + shell_quote(tree.string()) + " --library-sources " + shell_quote(library.string());
  auto r = tool(build);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The library's warning reaches the teacher's build output.
  EXPECT_NE(r.err.find((library / "20-later.lisp").string() +
                       ":3: warning: VX1-LANGUAGE::LATER-OP is used before its definition"),
            std::string::npos)
      << r.err;
  const fs::path built = tree / "varnix" / "courses" / "2025" / "KURZ";
  EXPECT_NE(r.out.find("  added   varnix/courses/2025/KURZ/library/01-language.wlib06.sig"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(built / "library" / "20-later.wlib06.sig"));
  EXPECT_FALSE(fs::exists(built / "library-sources"));
  // The course source must arrive byte for byte as the author wrote it.
  EXPECT_EQ(read(built / "src" / "01_src.lisp"), read(course / "src" / "01_src.lisp"));

  // Another year's course is kept unless told; told, the build says what changed.
  write(course / "src" / "02_src.lisp", read(course / "src" / "02_src.lisp") + "(defun osmkrat (x) (dvakrat (ctyrikrat x)))\n");
  // The target now holds a course of 2025 while tool() sets the year 2026, so this run must
  // refuse. The first build met no such course in the empty tree.
  r = tool(build);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not of the current academic year 2026"), std::string::npos) << r.err;
  // A refused build must leave the earlier files alone: the new function is not in the built copy.
  EXPECT_EQ(read(built / "src" / "02_src.lisp").find("osmkrat"), std::string::npos);
  r = tool(build + " --replace-other-year");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  changed varnix/courses/2025/KURZ/src/02_src.lisp\n"), std::string::npos) << r.out;
  // The report lists what changed, so the untouched first lecture must not appear in it.
  EXPECT_EQ(r.out.find("01_src.lisp"), std::string::npos) << r.out;

  // varnix-cli, offline, on the built tree as its mirror: the signed library loads with the key
  // trusted, and is refused without it.
  const fs::path home = root / "domov";
  // The mirror is the folder sync inside the program's data folder. It receives the contents of
  // the tree's varnix folder, so the courses lie directly below it.
  fs::create_directories(home / "data" / "VX Varnix");
  fs::copy(tree / "varnix", home / "data" / "VX Varnix" / "sync", fs::copy_options::recursive);
  // Assignments in front of the command reach that child alone; they give it a home of its own
  // inside root. The trailing space separates them from the program.
  const std::string env = "HOME=" + shell_quote(home.string()) + " XDG_DATA_HOME=" + shell_quote((home / "data").string()) +
                          " XDG_CONFIG_HOME=" + shell_quote((home / "config").string()) + " ";
  const std::string cli = env + shell_quote(VX_CLI_PATH) + " --no-network --year 2025 --course KURZ --lecture 2 ";
  // osmkrat doubles the fourfold: 3 gives 12 and then 24. It exists only since the second version
  // of lecture 2, so the answer also proves that the replaced build is the one loaded.
  auto trusted = run_child(cli + "--trust-library-key " + public_key + " --eval '(osmkrat 3)'", "", root);
  EXPECT_EQ(trusted.out, "24\n") << trusted.err;
  EXPECT_EQ(trusted.status, 0);
  // A student never sees the library's findings; the teacher's development load reports them.
  EXPECT_EQ(trusted.err.find("before its definition"), std::string::npos) << trusted.err;
  // The same command without the key, so the missing trust is the only difference between the two
  // runs.
  auto untrusted = run_child(cli + "--eval '(osmkrat 3)'", "", root);
  EXPECT_NE(untrusted.status, 0);
  EXPECT_NE(untrusted.err.find("was not loaded"), std::string::npos) << untrusted.err;
  // Here varnix-cli gets a folder with one subfolder per course, whereas vx-course was given the
  // library folder itself. The space in the name survives only because the path is quoted.
  const fs::path sources = root / "zdroje knihoven";
  fs::create_directories(sources / "KURZ");
  fs::copy(library, sources / "KURZ", fs::copy_options::recursive);
  auto development = run_child(cli + "--development-libraries --library-sources " + shell_quote(sources.string()) +
                                   " --eval '(osmkrat 3)'",
                               "", root);
  EXPECT_EQ(development.out, "24\n") << development.err;
  EXPECT_NE(development.err.find("Warning: " + (sources / "KURZ" / "20-later.lisp").string() +
                                 ":3: warning: VX1-LANGUAGE::LATER-OP is used before its definition"),
            std::string::npos)
      << development.err;
}

}  // namespace

namespace {

// What vx-course check says of a tests.lisp, the class check says too, and refuses to run.
TEST_F(CourseTool, TheClassCheckRefusesTheTestsFileThatCheckRefusesWithTheSameMessage) {
  const fs::path tests = course / "teacher" / "tests.lisp";
  write(tests, "#| varnix-plist: (:YEAR 2025 :COURSE \"KURZ\" :LECTURE 2) |#\n"
               "(deftest 1 1 dvakrat-jedna (= (dvakrat 1) 2))\n\n(deftest 1 2 nedokonceny\n  (= (dvakrat 2) 4)\n");
  auto checked = check(course, library);
  EXPECT_EQ(checked.status, 1);
  const std::string told = tests.string() + ":4: error: ";
  const std::size_t at = checked.out.find(told);
  ASSERT_NE(at, std::string::npos) << checked.out;
  // Cuts out the rest of that line: with the match at 0, a prefix of 20 characters and the newline
  // at 50, the reason is the 30 characters from 20 on. Taking it from the first program avoids
  // fixing the wording here.
  const std::string reason = checked.out.substr(at + told.size(), checked.out.find('\n', at) - at - told.size());

  const fs::path key = root / "kurz.key", tree = root / "server", home = root / "domov";
  ASSERT_EQ(tool("keygen " + shell_quote(key.string())).status, 0);
  auto built = tool("build " + shell_quote(course.string()) + " --key " + shell_quote(key.string()) + " --out " +
                    shell_quote(tree.string()) + " --library-sources " + shell_quote(library.string()));
  // The build is expected to succeed although the tests file is still broken.
  ASSERT_EQ(built.status, 0) << built.err;
  fs::create_directories(home / "data" / "VX Varnix");
  fs::copy(tree / "varnix", home / "data" / "VX Varnix" / "sync", fs::copy_options::recursive);
  // This submission solves the first test correctly, so the refusal below cannot come from a wrong
  // solution.
  write(root / "odevzdane" / "anna.lisp", "(defun dvakrat (x) (* 2 x))\n");
  std::string public_key = read(fs::path(key.string() + ".pub"));
  public_key = public_key.substr(0, public_key.find('\n'));
  // The tests file is passed by its path in the course folder, not taken from the mirror, so both
  // programs read the same file and can name the same path.
  auto r = run_child("HOME=" + shell_quote(home.string()) + " XDG_DATA_HOME=" + shell_quote((home / "data").string()) +
                         " XDG_CONFIG_HOME=" + shell_quote((home / "config").string()) + " " + shell_quote(VX_CLI_PATH) +
                         " --test-solutions --no-network --year 2025 --course KURZ --trust-library-key " + public_key +
                         " --tests " + shell_quote(tests.string()) + " --group 1 " +
                         shell_quote((root / "odevzdane").string()),
                     "", root);
  // The class check ends with status 2, where vx-course check ended with 1 for the same file.
  EXPECT_EQ(r.status, 2) << r.err;
  // The wording matches except for the prefix: this message goes from the line number straight to
  // the reason, without the word error between them.
  EXPECT_NE(r.err.find(tests.string() + ":4: " + reason + "\n"), std::string::npos) << reason << "\n" << r.err;
}

}  // namespace
