#pragma once
// The windows' and the terminal's way into teacher mode and course tests: the teacher file and
// password, the test files of the current course, test generation and the Czech report.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/evaluator.h"

namespace model::teacher {

// Asks for the teacher password ("Enter password:"); nullopt when cancelled. The password is
// hashed at once and kept nowhere.
void set_password_prompt(std::function<std::optional<std::string>()> prompt);

// TEACHER-MODE-INIT, while the main window is made: true on a computer with a teacher file (the
// operator TEACHER is then offered to course texts).
bool teacher_mode_init();
bool teacher_mode_p();

// "tests.lisp" and "student.lisp" of the current course (its "src/" first, then the student
// directory); nullopt when either is missing. Found files become the testing files.
struct TestFiles {
  std::string tests;
  std::string student;
};
std::optional<TestFiles> find_test_files();

// After the tests file was evaluated: testing on (the test files load with the course from now
// on); the test groups as the choice shows them, the group defined latest first.
std::vector<std::string> init_testing();

// Empties the test list (before the course is made anew).
void clear_tests();

// One test result of a report.
struct TestResult {
  std::string example;
  std::string name;
  bool passed = false;
};

struct TestReport {
  std::string text;  // the Czech report
  std::vector<TestResult> results;
  bool solution_load_failed = false;  // the student's file did not load whole (the report says why)
};

// The student's file as the tests see it: generated test functions are evaluated for it, and
// reports are written to its output (the listener, as one string value).
class StudentPane {
 public:
  explicit StudentPane(OutputSink output);
  ~StudentPane();
  StudentPane(const StudentPane&) = delete;
  StudentPane& operator=(const StudentPane&) = delete;

  // MAKE-AND-LOAD-TESTS-STRING of the whole test list.
  EvalStatus make_and_load_tests();
  // RUN-TESTS of the group shown as `group`: the report, also written to the output; nullopt when
  // the run was aborted or failed outside the tests.
  std::optional<std::string> run_tests(const std::string& group);
  // The report and its results without writing it anywhere (the terminal's batch check).
  std::optional<TestReport> tests_report(const std::string& group);

 private:
  void make_current();
  std::unique_ptr<EvalContext> context_;
};

// A tests file read whole in the current course's syntax before anything of it runs. `problems`
// keep it from being used ("FILE:LINE: reason", FILE being `shown_path`): a refused character, an
// unfinished expression, a malformed test definition, or (with a group) no test of that group.
// `tests` are the group's tests in file order (every test without a group); `warnings` tell a
// test name defined again (the first definition counts).
struct TestsFileCheck {
  std::vector<std::string> problems;
  std::vector<TestResult> tests;  // example and name; `passed` unused
  std::vector<std::string> warnings;
};
TestsFileCheck check_tests_file(const std::string& path, const std::string& shown_path,
                                const std::optional<std::string>& group);

// Testing without the teacher window: before the course is made, the two files become its testing
// files and DEFTEST is offered.
bool start_testing(const std::string& tests_path, const std::string& student_path);

}  // namespace model::teacher
