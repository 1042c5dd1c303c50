// The error log: file names and numbers, the limit of kept files, the entry, concurrent writers and
// a log folder that cannot be written.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "embedded/boundary.h"
#include "shell/error_log.h"
#include "shell/startup.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using embedded::CallResult;
using embedded::eval_text;

namespace {

std::string read_all(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a missing log shows up in the
  // caller's text checks.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  // ofstream makes no directories and a failed open is not reported here, so the parent folder
  // must exist before the call.
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A failing form is recorded as a test failure and yields an empty string, as does a result that
// is not a string, so the caller can go on to its own comparison.
std::string lisp_string(const std::string& form) {
  CallResult r = eval_text(form);
  EXPECT_TRUE(r.ok()) << form << ": " << r.message;
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

// Directory iteration has no fixed order; the set makes the comparison independent of it. The
// folder must exist, or the iterator throws.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Points the Lisp logger at a folder under a root named after the process id, with a limit of five
// files. The folder itself is not created here, so a test that wants files in it before the first
// logged error makes it first.
class ErrorLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vx-log-test-" + std::to_string(::getpid()));
    dir_ = root_ / "error-log";
    // Leftovers of an earlier process with the same id would change the numbers the tests expect.
    fs::remove_all(root_);
    init(5);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The logger keeps its own copy of these settings, so a test that changes dir_ must call this
  // again. The slash added to the path makes Lisp take it as a directory. A failed ASSERT leaves
  // only this function, not the test that called it.
  void init(int max) {
    std::string form = "(utils:log-init \"" + dir_.string() + "/\" \"vx-varnix-error-log-\" \"log\" " +
                       std::to_string(max) + " \"VX-VARNIX PR 206\")";
    ASSERT_TRUE(eval_text(form).ok());
  }
  fs::path root_, dir_;
};

TEST_F(ErrorLog, DefaultFolderIsInTheApplicationData) {
  fs::path dir = utils::default_log_directory();
  EXPECT_NE(dir.string().find("/VX Varnix/error-log/"), std::string::npos) << dir;
  // rfind with position 0 can match only at the start, so a result of 0 means that the path begins
  // with XDG_DATA_HOME. The variable must be set.
  EXPECT_EQ(dir.string().rfind(std::getenv("XDG_DATA_HOME"), 0), 0u) << dir;
}

TEST_F(ErrorLog, FirstErrorCreatesTheFolderAndFileOneWithTheWholeEntry) {
  ASSERT_FALSE(fs::exists(dir_));
  ASSERT_TRUE(eval_text("(defun vx-test-failing-function (n) (error \"Boom ~a. \" n))").ok());
  // handler-bind runs the handler before the stack is unwound, and return-from then makes the file
  // name the value of the block. With handler-case the failing frame would be gone before the
  // backtrace is taken.
  std::string file = lisp_string(
      "(block b (handler-bind ((error (lambda (c) (return-from b (utils:log-error-to-file c)))))"
      "  (vx-test-failing-function 42)))");
  EXPECT_EQ(fs::path(file), dir_ / "vx-varnix-error-log-1.log");
  std::string text = read_all(file);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m,
                                std::regex("^\n\nVX-VARNIX PR 206 [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
                                           "ERROR: Boom 42. ")))
      << text;
  // The backtrace was taken in the handler: the failing function's frame is in it.
  EXPECT_NE(text.find("Backtrace"), std::string::npos);
  // The Lisp reader upcases the name given to defun, hence the capitals.
  EXPECT_NE(text.find("VX-TEST-FAILING-FUNCTION"), std::string::npos) << text;
  // Nothing but the log file is left in the folder.
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"vx-varnix-error-log-1.log"});
}

TEST_F(ErrorLog, NumbersComeFromTheNamesAndTheOldestGoFirst) {
  fs::create_directories(dir_);
  for (int n = 3; n <= 8; ++n) write_file(dir_ / ("vx-varnix-error-log-" + std::to_string(n) + ".log"), "old");
  write_file(dir_ / "vx-varnix-error-log-.log", "no number");          // counts as 0
  write_file(dir_ / "other-file.log", "not a log file");                 // other prefix
  write_file(dir_ / "vx-varnix-error-log-99.txt", "not a log file");     // other type
  // Seven files count: the unnumbered one and number 3 go, and 9 is written.
  fs::path written = utils::log_error_to_file("Disk full. ");
  EXPECT_EQ(written.filename(), "vx-varnix-error-log-9.log");
  // The limit is applied before the new file is added: seven files are cut to five, 4 to 8, and
  // then 9 makes six. The two files with another prefix or type are neither counted nor deleted.
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"vx-varnix-error-log-4.log", "vx-varnix-error-log-5.log",
                                                   "vx-varnix-error-log-6.log", "vx-varnix-error-log-7.log",
                                                   "vx-varnix-error-log-8.log", "vx-varnix-error-log-9.log",
                                                   "other-file.log", "vx-varnix-error-log-99.txt"}));
  EXPECT_EQ(lisp_string("(utils:current-log-file)"), (dir_ / "vx-varnix-error-log-9.log").string());
  // The character * in place of a number gives the wildcard name that matches the whole series.
  EXPECT_EQ(lisp_string("(utils:log-file-pathname #\\*)"), (dir_ / "vx-varnix-error-log-*.log").string());
  EXPECT_EQ(eval_text("(length (utils:log-files))").value().to_integer(), 6);

  // Digits after the prefix count up to the first other character, so 12abc gives 12. An extra
  // hyphen does not make the number negative, and a letter in front of the digits gives 0.
  struct Case { const char* name; long long number; };
  for (const Case& c : std::vector<Case>{{"vx-varnix-error-log-12.log", 12}, {"vx-varnix-error-log-12abc.log", 12},
                                          {"vx-varnix-error-log--7.log", 7}, {"vx-varnix-error-log-x1.log", 0},
                                          {"vx-varnix-error-log-.log", 0}}) {
    EXPECT_EQ(utils::log_file_num(dir_ / c.name), c.number) << c.name;
  }
  // The argument is how many files to keep, not how many to delete: of six files two stay. The
  // front one is 8, so the list runs from the lowest number up.
  utils::delete_oldest_log_files(2);
  EXPECT_EQ(utils::log_files().size(), 2u);
  EXPECT_EQ(utils::log_files().front().filename(), "vx-varnix-error-log-8.log");
}

TEST_F(ErrorLog, TwoThreadsLoggingAtOnceWriteTwoCompleteFiles) {
  // A limit far above the eight writers keeps pruning from deleting a file that another thread has
  // just written.
  init(100);
  constexpr int kThreads = 8;
  const std::string filler(200000, 'x');  // long entries make interleaving likely if it could happen
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized; each thread assigns only its own element, so
  // no lock is needed.
  std::vector<fs::path> written(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { written[i] = utils::log_error_to_file("Report " + std::to_string(i) + " " + filler); });
  }
  for (auto& t : threads) t.join();
  // Two writers that picked the same number would return the same path and make the set smaller
  // than eight.
  std::set<fs::path> distinct(written.begin(), written.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(names_in(dir_).size(), static_cast<std::size_t>(kThreads));  // no temporary left behind
  for (int i = 0; i < kThreads; ++i) {
    std::string text = read_all(written[i]);
    EXPECT_NE(text.find("ERROR: Report " + std::to_string(i) + " " + filler), std::string::npos) << written[i];
    // The second search starts one character after the first hit. The filler has no "Report" in
    // it, so another hit means text from another writer.
    EXPECT_EQ(text.find("Report", text.find("Report") + 1), std::string::npos) << "two entries in one file";
  }
}

TEST_F(ErrorLog, AnUnwritableFolderIsAClearErrorAndTheQuietFormGoesOn) {
  // A regular file where the folder's parent should be: no user, root included, can create it.
  fs::create_directories(dir_.parent_path());
  write_file(dir_.parent_path() / "blocker", "");
  dir_ = dir_.parent_path() / "blocker" / "error-log";
  // This succeeds although the folder cannot be made, because the logger first touches the disk
  // when it writes an entry.
  init(5);
  CallResult r = eval_text("(utils:log-error-to-file (make-condition 'simple-error :format-control \"x\"))");
  EXPECT_EQ(r.status, CallResult::Status::Error);
  EXPECT_EQ(r.condition_type, "UTILS:LOG-WRITE-ERROR");
  EXPECT_NE(r.message.find("Could not create the error log directory"), std::string::npos) << r.message;
  // The unhandled-error handler's form reports nothing but returns, and Lisp goes on.
  CallResult quiet = eval_text("(utils::%log-error-quietly (make-condition 'simple-error :format-control \"x\"))");
  ASSERT_TRUE(quiet.ok()) << quiet.message;
  EXPECT_TRUE(quiet.value().is_nil());
  // The C++ form that does not throw tells of the failure by an empty optional.
  EXPECT_FALSE(utils::log_error_to_file_noexcept("report").has_value());
  EXPECT_EQ(eval_text("(+ 1 2)").value().to_integer(), 3);
}

TEST_F(ErrorLog, UnhandledErrorsOfALispThreadAreLoggedEvenWhenTheLogCannotBeWritten) {
  // process-join waits for the thread to end, so its log file is complete before the test looks.
  // The error stays in that thread, which is why the form itself succeeds.
  const std::string run =
      "(mp:process-join (mp:process-run-function \"Failing Thread\""
      "  (lambda () (error \"Unhandled ~a. \" 5))))";
  ASSERT_TRUE(eval_text(run).ok());
  auto files = utils::log_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(read_all(files[0]).find("ERROR: Unhandled 5. "), std::string::npos);
  // With a log folder that cannot be made the handler still ends only that thread.
  write_file(dir_.parent_path() / "blocker", "");
  dir_ = dir_.parent_path() / "blocker" / "error-log";
  init(5);
  ASSERT_TRUE(eval_text(run).ok());
  EXPECT_EQ(eval_text("(+ 1 2)").value().to_integer(), 3);
}

TEST_F(ErrorLog, StartUpStepsOpenTheLogLogUnhandledErrorsAndCollectWarnings) {
  // The plugin table is shared by the whole process. The test keeps a copy of the installed set
  // and puts the saved one back at once, so other tests do not run with these plugins.
  const shell::StartupPlugins saved = shell::startup_plugins();
  shell::install_error_log_startup_plugins();
  shell::StartupPlugins p = shell::startup_plugins();
  shell::startup_plugins() = saved;
  p.log_init("VX-VARNIX PR unknown (startup)");
  const fs::path dir = utils::default_log_directory();
  EXPECT_EQ(fs::path(lisp_string("utils:*log-file-dir*")), dir);
  EXPECT_EQ(lisp_string("utils:*program-name-and-version*"), "VX-VARNIX PR unknown (startup)");
  EXPECT_EQ(eval_text("utils:*log-file-max-count*").value().to_integer(), 5);

  // The unhandled-error report runs inside the handler: the entry has the failing frames.
  embedded::define_function("CL-USER", "CXX-REPORT-UNHANDLED", [&p](const std::vector<embedded::Value>& a) {
    // p is held by reference, so Lisp may call this function only while this test is running.
    p.log_error(a.at(0).to_utf8());
    return embedded::nil();
  });
  ASSERT_TRUE(eval_text("(defun vx-test-deep-failure () (error \"Deep ~a. \" 1))").ok());
  ASSERT_TRUE(eval_text("(block b (handler-bind ((error (lambda (c) (cxx-report-unhandled (princ-to-string c))"
                        "  (return-from b :reported)))) (vx-test-deep-failure)))").ok());
  auto written = utils::current_log_file();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->filename(), "vx-varnix-error-log-1.log");
  EXPECT_EQ(written->parent_path(), dir.parent_path());  // dir ends in "error-log/"
  const std::string text = read_all(*written);
  EXPECT_NE(text.find("\n\nVX-VARNIX PR unknown (startup) "), std::string::npos);
  EXPECT_NE(text.find("ERROR: Deep 1. "), std::string::npos);
  EXPECT_NE(text.find("VX-TEST-DEEP-FAILURE"), std::string::npos);

  std::vector<std::string> collected;
  {
    // The guard is dropped at the end of the inner block, before the vector that the callback
    // refers to goes away.
    std::shared_ptr<void> guard = p.collect_user_warnings([&](const std::string& t) { collected.push_back(t); });
    ASSERT_TRUE(eval_text("(utils:user-warn \"Network error. Switching to Offline. \")").ok());
  }
  EXPECT_EQ(collected, std::vector<std::string>{"Network error. Switching to Offline. "});
  // This test logged to the default folder, which TearDown does not remove. A file left there
  // would also keep the next run from starting at number 1.
  fs::remove_all(dir);
}

TEST_F(ErrorLog, ReportTextIsTheThreeNewestFilesEachCutAt20000Characters) {
  // The folder does not exist yet, and that gives an empty report, not an error.
  EXPECT_EQ(utils::all_log_files_text(), "");
  fs::create_directories(dir_);
  write_file(dir_ / "vx-varnix-error-log-1.log", "oldest");
  write_file(dir_ / "vx-varnix-error-log-2.log", "second");
  // Multi-byte characters count as one each.
  write_file(dir_ / "vx-varnix-error-log-10.log", std::string("žluť") + std::string(25000, 'a'));
  write_file(dir_ / "vx-varnix-error-log-3.log", "third");
  // Order follows the numbers, 10, 3, 2, and file 1 is the fourth newest, so it is left out. The
  // first four characters take six bytes but count as four, which leaves 20000 - 4 = 19996 of the
  // 25000 letters.
  std::string expected = std::string("žluť") + std::string(19996, 'a') + "third" + "second";
  std::string text = utils::all_log_files_text();
  EXPECT_EQ(text.size(), expected.size());
  // EXPECT_TRUE keeps a failure from printing both long strings; only the two ends are shown.
  EXPECT_TRUE(text == expected) << text.substr(0, 40) << "..." << text.substr(text.size() - 40);
  EXPECT_TRUE(lisp_string("(utils:all-log-files-text)") == expected);
}

}  // namespace
