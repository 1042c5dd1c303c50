#include "app/batch_tests.h"

#include "shell/start_options.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "model/teacher.h"

namespace fs = std::filesystem;

namespace app {
namespace {

const char* kUsage =
    "Usage: varnix-cli --test-solutions --tests FILE --group GROUP [options] SOLUTION...\n"
    "Runs the test group of FILE (a tests.lisp) against each solution, every one in a fresh\n"
    "course session of its own, and prints each student's report, then a summary table.\n"
    "A SOLUTION is a solution file, or a folder of solution files (*.lisp) and of student\n"
    "folders holding a student.lisp. Solution files are only read.\n"
    "  -j N                  check N solutions at a time (default 1)\n"
    "  --time-limit SECONDS  per solution, course load included (default 20)\n"
    "  --memory-limit MB     resident memory per solution (default 1024)\n"
    "  --summary FILE        write the summary there (CSV when FILE ends in .csv, else TSV)\n"
    "                        instead of after the reports\n"
    "The course options (--year, --course, --lecture, --no-network, --server, ...) choose the\n"
    "course as for the terminal listener.\n";

struct Solution {
  std::string student;  // the name the reports and the table show
  fs::path file;
};

struct BatchOptions {
  fs::path tests;
  std::string group;
  int jobs = 1;
  int time_limit_s = 20;
  long memory_limit_mb = 1024;
  std::optional<fs::path> summary;
  std::vector<std::string> course_args;  // passed on to every child
  std::vector<fs::path> solution_paths;
  std::vector<std::string> errors;
};

enum class Outcome { Checked, TimedOut, OutOfMemory, Crashed, Failed, Unreadable };

struct Check {
  Solution solution;
  fs::path dir;  // the child's own folder: copies, report, log, results
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  Outcome outcome = Outcome::Failed;
  int detail = 0;  // exit status or signal
  std::string why;  // why it could not be checked (the end of its log), as report data
  std::vector<model::teacher::TestResult> results;
  bool load_failed = false;  // the solution did not load whole (its report says why)
  bool done = false;
};

std::optional<long> parse_number(const std::string& text) {
  long value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

BatchOptions parse(const std::vector<std::string>& args) {
  BatchOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        o.errors.push_back(a + " needs a value.");
        return std::nullopt;
      }
      return args[++i];
    };
    auto number = [&](long& out) {
      if (auto v = value()) {
        if (auto n = parse_number(*v)) out = *n;
        else o.errors.push_back("Not a positive number for " + a + ": " + *v);
      }
    };
    if (a == "--test-solutions") continue;
    if (a == "--tests") {
      if (auto v = value()) o.tests = *v;
    } else if (a == "--group") {
      if (auto v = value()) o.group = *v;
    } else if (a == "-j" || a == "--jobs") {
      long n = o.jobs;
      number(n);
      o.jobs = static_cast<int>(std::min(n, 256L));
    } else if (a == "--time-limit") {
      long n = o.time_limit_s;
      number(n);
      o.time_limit_s = static_cast<int>(std::min(n, 86400L));
    } else if (a == "--memory-limit") {
      number(o.memory_limit_mb);
    } else if (a == "--summary") {
      if (auto v = value()) o.summary = fs::path(*v);
    } else if (a == "--year" || a == "--course" || a == "--lecture" || shell::start_option_takes_value(a)) {
      o.course_args.push_back(a);
      if (auto v = value()) o.course_args.push_back(*v);
    } else if (!a.empty() && a[0] == '-') {
      o.course_args.push_back(a);  // a start option without value (--no-network, ...)
    } else {
      o.solution_paths.emplace_back(a);
    }
  }
  if (o.tests.empty()) o.errors.push_back("--tests FILE is missing.");
  else if (!fs::is_regular_file(o.tests)) o.errors.push_back("No tests file " + o.tests.string());
  if (o.group.empty()) o.errors.push_back("--group GROUP is missing.");
  if (o.solution_paths.empty()) o.errors.push_back("No solutions given.");
  return o;
}

bool lisp_file_p(const fs::path& p) { return p.extension() == ".lisp"; }

// A folder: its solution files, then its student folders' student.lisp, in name order.
std::vector<Solution> solutions_of(const std::vector<fs::path>& paths, std::vector<std::string>& errors) {
  std::vector<Solution> out;
  for (const fs::path& path : paths) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      const bool plain = path.filename() == "student.lisp" && path.has_parent_path();
      out.push_back({plain ? fs::absolute(path).parent_path().filename().string() : path.stem().string(), path});
    } else if (fs::is_directory(path, ec)) {
      std::vector<fs::path> entries;
      for (const auto& e : fs::directory_iterator(path, ec)) entries.push_back(e.path());
      std::sort(entries.begin(), entries.end());
      for (const fs::path& e : entries) {
        if (fs::is_regular_file(e, ec) && lisp_file_p(e)) out.push_back({e.stem().string(), e});
        else if (fs::is_regular_file(e / "student.lisp", ec)) out.push_back({e.filename().string(), e / "student.lisp"});
      }
    } else {
      errors.push_back("No solution file or folder " + path.string());
    }
  }
  return out;
}

std::string self_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("varnix-cli") : p.string();
}

long resident_mb(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string last_lines(const std::string& text, int count) {
  std::size_t at = text.size();
  while (at > 0 && text[at - 1] == '\n') --at;
  const std::size_t end = at;
  for (int n = 0; n < count && at > 0; ++n) {
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) {
      at = 0;
      break;
    }
  }
  return text.substr(at == 0 ? 0 : at + 1, end - (at == 0 ? 0 : at + 1));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The child's results file: a line "load TAB 1" when the solution did not load whole (else 0),
// then one line per test, example TAB name TAB 1 or 0.
void read_results(const fs::path& p, Check& c) {
  std::ifstream in(p, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("load\t", 0) == 0) {
      c.load_failed = line == "load\t1";
      continue;
    }
    const auto a = line.find('\t');
    const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    c.results.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1) == "1"});
  }
}

// What a solution can influence, written into the output as data: cut after kDataLimit
// characters (with the original length), every line after the first indented, control
// characters shown as "?", so that it cannot start a line of the output's own structure.
constexpr std::size_t kDataLimit = 2000;
const char* const kDataIndent = "    | ";

std::string as_data(const std::string& text) {
  std::string out;
  std::size_t characters = 0, total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if ((ch & 0xC0) != 0x80) ++total;  // a UTF-8 character begins here
    if (total > kDataLimit) continue;
    if ((ch & 0xC0) != 0x80) ++characters;
    if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      out += '\n';
      out += kDataIndent;
    } else if (ch < 0x20 || ch == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(ch);
    }
  }
  if (total > characters) out += "\u2026 (zkráceno, celkem " + std::to_string(total) + " znaků)";
  return out;
}

// A name or path in a heading: on one line.
std::string one_line(const std::string& text) {
  std::string out = as_data(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// Starts this program with `args`, its standard input empty, its standard output and error in the
// two files; -1 when it could not be started.
pid_t spawn(std::vector<std::string> args, const fs::path& out_path, const fs::path& err_path) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = out_path.string();
  const std::string err = err_path.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // In the child only async-signal-safe calls until exec.
  const int in_fd = open("/dev/null", O_RDONLY);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
  dup2(in_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // a crashing solution leaves no core file behind
  close_range(3, ~0U, 0);            // nothing of the parent's (locks, pipes) lives on in a check
  execv(argv[0], argv.data());
  _exit(127);
}

pid_t start_child(const std::string& self, const BatchOptions& o, const Check& c) {
  std::vector<std::string> args = {self};
  args.insert(args.end(), o.course_args.begin(), o.course_args.end());
  args.insert(args.end(), {"--batch-child", (c.dir / "tests.lisp").string(), (c.dir / "student.lisp").string(),
                           o.group, (c.dir / "results.tsv").string(), (c.dir / "report.txt").string()});
  // Whatever the session writes on its own outputs is its log, never the report.
  return spawn(args, c.dir / "output.txt", c.dir / "log.txt");
}

// The tests file read whole in the course, before any solution runs: the group's tests (the
// summary's columns, in file order), or nullopt after telling on standard error why the class
// cannot be checked (a tests file that does not read whole, a group it does not define, a course
// that does not load).
std::optional<std::vector<model::teacher::TestResult>> teacher_tests(const std::string& self, const BatchOptions& o,
                                                                     const fs::path& scratch) {
  std::vector<std::string> args = {self};
  args.insert(args.end(), o.course_args.begin(), o.course_args.end());
  args.insert(args.end(), {"--check-tests", o.tests.string(), "--group", o.group});
  const fs::path out = scratch / "tests-check.txt";
  const fs::path err = scratch / "tests-check-log.txt";
  const pid_t pid = spawn(args, out, err);
  int status = 0;
  bool timed_out = false;
  const auto started = std::chrono::steady_clock::now();
  while (pid > 0 && waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(o.time_limit_s)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The check's own lines ("FILE:LINE: reason", warnings too) begin with the file's name; the
  // course load's messages begin with the program's.
  const std::string log = file_text(err);
  const std::string own = o.tests.string() + ":";
  std::vector<std::string> told;
  for (const std::string& line : lines_of(log))
    if (line.rfind(own, 0) == 0) told.push_back(line);
  for (const std::string& line : told) std::fprintf(stderr, "%s\n", line.c_str());
  const bool exited = pid > 0 && !timed_out && WIFEXITED(status);
  if (exited && WEXITSTATUS(status) == 0) {
    std::vector<model::teacher::TestResult> tests;
    for (const std::string& line : lines_of(file_text(out))) {
      const auto tab = line.find('\t');
      if (tab != std::string::npos) tests.push_back({line.substr(0, tab), line.substr(tab + 1), false});
    }
    return tests;
  }
  if (!(exited && WEXITSTATUS(status) == 2 && !told.empty())) {
    std::fprintf(stderr, "varnix-cli: the tests file %s could not be checked in the course%s:\n%s\n",
                 o.tests.string().c_str(), timed_out ? " in the time limit" : "", last_lines(log, 8).c_str());
  }
  std::fputs("varnix-cli: no solution was checked.\n", stderr);
  return std::nullopt;
}

void finish(Check& c, int status) {
  c.done = true;
  if (c.outcome == Outcome::TimedOut || c.outcome == Outcome::OutOfMemory) return;
  if (WIFSIGNALED(status)) {
    c.outcome = Outcome::Crashed;
    c.detail = WTERMSIG(status);
    return;
  }
  c.detail = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  read_results(c.dir / "results.tsv", c);
  c.outcome = c.detail == 0 ? Outcome::Checked : Outcome::Failed;
  // A check that could not finish shows the end of its log: why the course or the tests failed.
  if (c.outcome == Outcome::Failed) c.why = as_data(last_lines(file_text(c.dir / "log.txt"), 8));
}

std::string outcome_text(const Check& c, const BatchOptions& o) {
  switch (c.outcome) {
    case Outcome::Checked: return "";
    case Outcome::TimedOut:
      return "Řešení nedoběhlo v časovém limitu " + std::to_string(o.time_limit_s) + " s (nekonečná smyčka?).";
    case Outcome::OutOfMemory:
      return "Řešení překročilo paměťový limit " + std::to_string(o.memory_limit_mb) + " MB.";
    case Outcome::Crashed: return "Řešení shodilo program (signál " + std::to_string(c.detail) + ").";
    case Outcome::Failed:
      return "Kontrolu řešení nešlo dokončit (návratový kód " + std::to_string(c.detail) + "):\n" + kDataIndent + c.why;
    case Outcome::Unreadable: return "Soubor řešení nejde přečíst: " + c.why;
  }
  return "";
}

// The child's report, copied to standard output as it lies in its file (never kept whole).
void copy_report(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    std::fwrite(buffer, 1, static_cast<std::size_t>(in.gcount()), stdout);
}

std::string status_word(const Check& c) {
  switch (c.outcome) {
    case Outcome::Checked: return c.load_failed ? "zkontrolováno, chyba při načtení řešení" : "zkontrolováno";
    case Outcome::TimedOut: return "časový limit";
    case Outcome::OutOfMemory: return "paměťový limit";
    case Outcome::Crashed: return "pád";
    case Outcome::Failed: return "chyba";
    case Outcome::Unreadable: return "nečitelné";
  }
  return "";
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

// TSV cells cannot hold a tab or a line break: they become blanks.
std::string tsv_field(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
  return text;
}

// One row per student: a column per test of the teacher's group, in the order of the tests file
// (1 passed, 0 failed or not run, empty when the solution could not be checked), the failures and
// the state of the check. A row depends only on its own student's results.
std::string summary_table(const std::vector<Check>& checks, const std::vector<model::teacher::TestResult>& tests,
                          bool csv) {
  auto field = [csv](const std::string& t) { return csv ? csv_field(t) : tsv_field(t); };
  const char separator = csv ? ',' : '\t';
  std::string out = field("student");
  for (const auto& t : tests) out += separator + field(t.name);
  out += separator + field("chyby");
  out += separator + field("stav");
  out += '\n';
  for (const Check& c : checks) {
    out += field(c.solution.student);
    int failures = 0;
    for (const auto& t : tests) {
      auto r = std::find_if(c.results.begin(), c.results.end(), [&](const auto& x) { return x.name == t.name; });
      out += separator;
      if (c.outcome != Outcome::Checked) continue;
      const bool passed = r != c.results.end() && r->passed;
      out += passed ? "1" : "0";
      if (!passed) ++failures;
    }
    out += separator;
    if (c.outcome == Outcome::Checked) out += std::to_string(failures);
    out += separator + field(status_word(c));
    out += '\n';
  }
  return out;
}

bool write_whole(const fs::path& target, const std::string& text) {
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

fs::path make_scratch_dir() {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("varnix-batch-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

int run_batch(const BatchOptions& o) {
  std::vector<std::string> errors;
  std::vector<Solution> solutions = solutions_of(o.solution_paths, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "varnix-cli: %s\n", e.c_str());
  if (solutions.empty()) {
    std::fputs("varnix-cli: no solution files found.\n", stderr);
    return 2;
  }
  const fs::path scratch = make_scratch_dir();
  const std::string self = self_path();
  const std::optional<std::vector<model::teacher::TestResult>> tests = teacher_tests(self, o, scratch);
  if (!tests) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 2;
  }
  std::vector<Check> checks;
  for (std::size_t i = 0; i < solutions.size(); ++i) {
    Check c;
    c.solution = solutions[i];
    c.dir = scratch / std::to_string(i);
    // The child reads copies: the student's file is never touched, and its name (Czech letters
    // and all) is no concern of the course session.
    std::error_code ec;
    fs::create_directories(c.dir, ec);
    if (!ec) fs::copy_file(o.tests, c.dir / "tests.lisp", ec);
    if (!ec) fs::copy_file(c.solution.file, c.dir / "student.lisp", ec);
    if (ec) {
      c.outcome = Outcome::Unreadable;
      c.why = as_data(ec.message());
      c.done = true;
    }
    checks.push_back(std::move(c));
  }

  std::size_t next = 0, printed = 0, running = 0;
  const auto limit = std::chrono::seconds(o.time_limit_s);
  while (printed < checks.size()) {
    while (running < static_cast<std::size_t>(o.jobs) && next < checks.size()) {
      Check& c = checks[next++];
      if (c.done) continue;
      std::fprintf(stderr, "varnix-cli: checking %s\n", one_line(c.solution.student).c_str());
      c.started = std::chrono::steady_clock::now();
      c.pid = start_child(self, o, c);
      if (c.pid < 0) {
        c.done = true;
        c.detail = -1;
      } else {
        ++running;
      }
    }
    for (Check& c : checks) {
      if (c.done || c.pid <= 0) continue;
      int status = 0;
      if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
        finish(c, status);
        --running;
        continue;
      }
      if (std::chrono::steady_clock::now() - c.started > limit) c.outcome = Outcome::TimedOut;
      else if (resident_mb(c.pid) > o.memory_limit_mb) c.outcome = Outcome::OutOfMemory;
      else continue;
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      finish(c, status);
      --running;
    }
    // The reports in the order of the solutions, each as soon as it and all before it are done.
    while (printed < checks.size() && checks[printed].done) {
      const Check& c = checks[printed++];
      std::printf("==== %s (%s) ====\n", one_line(c.solution.student).c_str(), one_line(c.solution.file.string()).c_str());
      if (c.outcome == Outcome::Checked) copy_report(c.dir / "report.txt");
      else std::printf("%s", outcome_text(c, o).c_str());
      std::fputs("\n\n", stdout);
      std::fflush(stdout);
    }
    if (printed < checks.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const bool csv = o.summary && o.summary->extension() == ".csv";
  const std::string table = summary_table(checks, *tests, csv);
  int status = 0;
  if (o.summary) {
    if (!write_whole(*o.summary, table)) {
      std::fprintf(stderr, "varnix-cli: cannot write the summary to %s\n", o.summary->string().c_str());
      std::fputs(table.c_str(), stdout);
      status = 1;
    }
  } else {
    std::fputs(table.c_str(), stdout);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  for (const Check& c : checks)
    if (c.outcome != Outcome::Checked) status = 1;
  return status;
}

}  // namespace

std::optional<int> run_batch_tests_if_asked(const std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), "--test-solutions") == args.end()) return std::nullopt;
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  BatchOptions o = parse(args);
  if (!o.errors.empty()) {
    for (const std::string& e : o.errors) std::fprintf(stderr, "varnix-cli: %s\n", e.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  return run_batch(o);
}

std::optional<TestsFileCheckRequest> take_check_tests_options(std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "--check-tests");
  if (at == args.end()) return std::nullopt;
  TestsFileCheckRequest request;
  if (args.end() - at >= 2) request.tests = at[1];
  args.erase(at, at + std::min<std::ptrdiff_t>(2, args.end() - at));
  auto group = std::find(args.begin(), args.end(), "--group");
  if (group != args.end() && args.end() - group >= 2) {
    request.group = group[1];
    args.erase(group, group + 2);
  }
  return request;
}

int run_tests_file_check(const TestsFileCheckRequest& request) {
  if (request.tests.empty() || !fs::is_regular_file(request.tests)) {
    std::fprintf(stderr, "varnix-cli: No tests file %s\n", request.tests.c_str());
    return 2;
  }
  const model::teacher::TestsFileCheck check =
      model::teacher::check_tests_file(fs::absolute(request.tests).string(), request.tests, request.group);
  for (const std::string& p : check.problems) std::fprintf(stderr, "%s\n", p.c_str());
  for (const std::string& w : check.warnings) std::fprintf(stderr, "%s\n", w.c_str());
  for (const auto& t : check.tests) std::printf("%s\t%s\n", tsv_field(t.example).c_str(), tsv_field(t.name).c_str());
  std::fflush(stdout);
  return check.problems.empty() ? 0 : 2;
}

std::optional<BatchChild> take_batch_child_options(std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "--batch-child");
  if (at == args.end() || args.end() - at < 6) return std::nullopt;
  BatchChild child{at[1], at[2], at[3], at[4], at[5]};
  args.erase(at, at + 6);
  return child;
}

void prepare_batch_child(const BatchChild& child) {
  if (!model::teacher::start_testing(child.tests, child.student))
    std::fputs("varnix-cli: the test files could not be made the course's testing files.\n", stderr);
}

int run_batch_child(const BatchChild& child) {
  // What the generated definitions print (their names, their errors) is the log's, not the report's.
  model::teacher::StudentPane pane([](const model::OutputItem& item) {
    std::fputs(model::listener_text(item).c_str(), stderr);
  });
  pane.make_and_load_tests();
  std::optional<model::teacher::TestReport> report = pane.tests_report(child.group);
  if (!report) {
    std::fputs("varnix-cli: the tests could not be run.\n", stderr);
    return 1;
  }
  std::string results = std::string("load\t") + (report->solution_load_failed ? "1" : "0") + "\n";
  for (const auto& r : report->results)
    results += tsv_field(r.example) + "\t" + tsv_field(r.name) + "\t" + (r.passed ? "1" : "0") + "\n";
  if (!write_whole(child.report, report->text) || !write_whole(child.results, results)) return 1;
  return 0;
}

}  // namespace app
