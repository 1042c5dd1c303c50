#pragma once
// The terminal's batch check of a class's solutions: one course test group run against many
// students' solution files, each in a clean child process of its own (a fresh course session,
// so one student's code cannot affect another's) with a time and a memory limit. The Czech
// report of each student goes to standard output, then a summary table (TSV, or CSV).
#include <optional>
#include <string>
#include <vector>

namespace app {

// When the arguments ask for the batch check (--test-solutions): runs it and answers the exit
// status; otherwise nullopt.
std::optional<int> run_batch_tests_if_asked(const std::vector<std::string>& args);

// --check-tests FILE [--group GROUP]: after the course load, FILE read whole as a tests file of
// the course (model::teacher::check_tests_file). Its problems and warnings go to standard error as
// "FILE:LINE: reason", the tests (of the group) to standard output as "example TAB name" lines;
// the exit status is 2 when there are problems. The class check runs it before any solution.
struct TestsFileCheckRequest {
  std::string tests;
  std::optional<std::string> group;
};
std::optional<TestsFileCheckRequest> take_check_tests_options(std::vector<std::string>& args);
int run_tests_file_check(const TestsFileCheckRequest& request);

// One solution's child: the options the batch check gives it (removed from `args`).
struct BatchChild {
  std::string tests;    // the copy of the tests file
  std::string student;  // the copy of the solution, named student.lisp
  std::string group;
  std::string results;  // where the per-test results go
  std::string report;   // where the Czech report goes
};
std::optional<BatchChild> take_batch_child_options(std::vector<std::string>& args);

// Before the course is made: the two files become its testing files.
void prepare_batch_child(const BatchChild& child);
// After the course load: the test functions, the report on standard output, the results file.
int run_batch_child(const BatchChild& child);

}  // namespace app
