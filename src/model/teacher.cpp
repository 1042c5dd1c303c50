/*
 * Runs teacher mode and the course tests by calling Lisp functions and unpacking the lists they
 * return into C++ structures. Most failures become false, nullopt or an empty list, while
 * check_tests_file turns a failed call into a problem text. A StudentPane owns the evaluation
 * context of the student's output and makes it the current pane before each of its test calls, so
 * that several panes can take turns.
 */
#include "model/teacher.h"

#include <cstdio>
#include <utility>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/courses/teacher_bindings.h"
#include "model/internal/lisp_call.h"

namespace model::teacher {
namespace {

// Walks the list with CAR and CDR until something is not a cons: NIL gives an empty vector, and
// the tail of a dotted list is dropped, so (A B . C) gives A and B. A Lisp error on the way is
// thrown to the caller.
std::vector<embedded::Value> items_of(embedded::Value list) {
  std::vector<embedded::Value> items;
  while (list.is_cons()) {
    items.push_back(embedded::call_or_throw("COMMON-LISP", "CAR", {list}));
    list = embedded::call_or_throw("COMMON-LISP", "CDR", {list});
  }
  return items;
}

// Strings come without quotes; any other value, such as a symbol used as a name, comes as the
// printer writes it.
std::string text_of(const embedded::Value& v) { return v.is_string() ? v.to_utf8() : v.print(); }

// A failed call and a NIL answer both give false, so callers cannot tell them apart.
bool true_call(const char* name, const std::vector<embedded::Value>& args = {}) {
  embedded::CallResult r = call_lisp(name, args);
  return r.ok() && !r.value().is_nil();
}

}  // namespace

void set_password_prompt(std::function<std::optional<std::string>()> prompt) {
  courses::set_teacher_password_prompt(std::move(prompt));
}

bool teacher_mode_init() { return true_call("TEACHER-MODE-INIT"); }
bool teacher_mode_p() { return true_call("%FACADE-TEACHER-MODE-P"); }

std::optional<TestFiles> find_test_files() {
  embedded::CallResult r = call_lisp("MODEL", "TEACHER-FIND-TEST-FILES");
  if (!r.ok() || !r.value().is_cons()) return std::nullopt;
  std::vector<embedded::Value> paths = items_of(r.value());
  // Both paths are needed, the tests file first and the student's file second; any other length
  // counts as not found.
  if (paths.size() != 2) return std::nullopt;
  return TestFiles{paths[0].to_utf8(), paths[1].to_utf8()};
}

std::vector<std::string> init_testing() {
  std::vector<std::string> groups;
  embedded::CallResult r = call_lisp("MODEL", "TEACHER-INIT-TESTING");
  if (r.ok())
    for (const embedded::Value& g : items_of(r.value())) groups.push_back(text_of(g));
  return groups;
}

void clear_tests() { call_lisp("MODEL", "CLEAR-TESTS"); }

bool start_testing(const std::string& tests_path, const std::string& student_path) {
  return true_call("%FACADE-START-TESTING", {embedded::make_string(tests_path), embedded::make_string(student_path)});
}

TestsFileCheck check_tests_file(const std::string& path, const std::string& shown_path,
                                const std::optional<std::string>& group) {
  TestsFileCheck check;
  embedded::CallResult r = call_lisp("MODEL", "%FACADE-CHECK-TESTS-FILE",
                                          {embedded::make_string(path), embedded::make_string(shown_path),
                                           group ? embedded::make_string(*group) : embedded::nil()});
  // An unusable answer must become a problem, because an empty problem list would let the file
  // pass as usable.
  if (!r.ok() || !r.value().is_cons()) {
    check.problems.push_back(shown_path + ": the tests file could not be read (" + r.message + ")");
    return check;
  }
  // The answer holds three lists in this order: problems, tests, warnings. All three must be
  // there, even when empty, since at() throws std::out_of_range for a missing one.
  std::vector<embedded::Value> parts = items_of(r.value());
  for (const embedded::Value& p : items_of(parts.at(0))) check.problems.push_back(text_of(p));
  for (const embedded::Value& t : items_of(parts.at(1))) {
    std::vector<embedded::Value> fields = items_of(t);
    // A test is a pair of example and name; entries of another length are skipped. The flag is
    // false because no test has run yet.
    if (fields.size() == 2) check.tests.push_back({text_of(fields[0]), text_of(fields[1]), false});
  }
  for (const embedded::Value& w : items_of(parts.at(2))) check.warnings.push_back(text_of(w));
  return check;
}

StudentPane::StudentPane(OutputSink output)
    : context_(std::make_unique<EvalContext>(std::move(output), "student")) {}

StudentPane::~StudentPane() = default;

void StudentPane::make_current() { call_lisp("MODEL", "%FACADE-SET-STUDENT-PANE", {handle_value(context_->lisp_object())}); }

EvalStatus StudentPane::make_and_load_tests() {
  make_current();
  embedded::CallResult r = call_lisp("MODEL", "%FACADE-MAKE-AND-LOAD-TESTS");
  // An abort is told apart before ok() is asked, otherwise it would be returned as Failed.
  if (r.status == embedded::CallResult::Status::Aborted) return EvalStatus::Aborted;
  return r.ok() ? EvalStatus::Completed : EvalStatus::Failed;
}

std::optional<std::string> StudentPane::run_tests(const std::string& group) {
  make_current();
  embedded::CallResult r = call_lisp("MODEL", "%FACADE-RUN-TESTS", {embedded::make_string(group)});
  // Only a string counts as a report, so an abort, an error and any other value all end as
  // nullopt.
  if (!r.ok() || !r.value().is_string()) return std::nullopt;
  return r.value().to_utf8();
}

std::optional<TestReport> StudentPane::tests_report(const std::string& group) {
  make_current();
  embedded::CallResult r = call_lisp("MODEL", "%FACADE-TESTS-REPORT", {embedded::make_string(group)});
  if (!r.ok() || !r.value().is_cons()) return std::nullopt;
  std::vector<embedded::Value> parts = items_of(r.value());
  // The three parts are the report text, the list of results and the flag for a failed load of the
  // solution.
  if (parts.size() != 3) return std::nullopt;
  TestReport report;
  report.text = text_of(parts[0]);
  for (const embedded::Value& entry : items_of(parts[1])) {
    std::vector<embedded::Value> fields = items_of(entry);
    // The third field is a Lisp boolean: anything but NIL means the test passed. Entries without
    // exactly three fields are left out of the results.
    if (fields.size() == 3) report.results.push_back({text_of(fields[0]), text_of(fields[1]), !fields[2].is_nil()});
  }
  report.solution_load_failed = !parts[2].is_nil();
  return report;
}

}  // namespace model::teacher
