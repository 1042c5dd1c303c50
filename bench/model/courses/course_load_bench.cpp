// How long making the current course takes as it grows: the sample course VX1 (its signed
// library, lecture 3) with N extra source files of lecture 1, each depending on the one before and
// defining a function, loaded automatically. Fresh processes load 50, 150, 500 and 1500 extra
// files, each three times (the first load and two reloads), in three processes a size. Prints milliseconds and milliseconds
// per file over the sample course alone; the per-file figure of the smallest course is the
// reference that the others are read against.
// Run: build/bench/course_load_bench
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "support/sample_course.h"

namespace fs = std::filesystem;

namespace {

void lisp_or_die(const std::string& text) {
  embedded::CallResult r = embedded::eval_text(text, "MODEL");
  if (!r.ok()) {
    std::fprintf(stderr, "course_load_bench: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

// Adds N chained files to the newest year's VX1 below the served tree.
void add_files(const fs::path& served, int n) {
  fs::path newest;
  for (const auto& year : fs::directory_iterator(served / "varnix" / "courses"))
    if (newest.empty() || year.path().filename() > newest.filename()) newest = year.path();
  const fs::path src = newest / "VX1" / "src";
  const std::string year = newest.filename().string();
  for (int i = 0; i < n; ++i) {
    std::ofstream out(src / ("chain_" + std::to_string(10000 + i) + ".lisp"));
    out << "#| varnix-plist: (:YEAR " << year << " :COURSE \"VX1\" :LECTURE 1 :LOADP T"
        << (i ? " :DEPENDS-ON (\"chain_" + std::to_string(10000 + i - 1) + "\")" : std::string()) << ") |#\n"
        << ";; Generated file " << i << ".\n"
        << "(defun chain-" << i << " (x) (+ x " << i << "))\n"
        << "(chain-" << i << " 1)\n";
  }
}

// In this process: N extra files, LOADS loads; prints one line per load.
int run_loads(int argc, char** argv, int n, int loads) {
  const std::optional<fs::path> booted = bench_support::boot_in_private_home(argc, argv, "load-bench");
  if (!booted) return 1;
  const fs::path home = *booted;
  QCoreApplication app(argc, argv);
  if (!bench_support::use_sample_course_as_mirror(home)) return 1;
  add_files(home / "served", n);
  for (int i = 0; i < loads; ++i) {
    const auto start = std::chrono::steady_clock::now();
    lisp_or_die("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.1f\n", i, ms);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}

std::vector<double> child_loads(const char* self, int n, int loads) {
  std::vector<double> times;
  const std::string command = std::string("'") + self + "' --files " + std::to_string(n) + " --loads " +
                              std::to_string(loads);
  FILE* p = popen(command.c_str(), "r");
  if (!p) return times;
  int index = 0;
  double ms = 0;
  while (std::fscanf(p, "%d %lf", &index, &ms) == 2) times.push_back(ms);
  pclose(p);
  return times;
}

// The median over fresh processes of each load's time: load i of every process, its median.
std::vector<double> median_loads(const char* self, int n, int loads, int processes) {
  std::vector<std::vector<double>> by_load(loads);
  for (int p = 0; p < processes; ++p) {
    const std::vector<double> t = child_loads(self, n, loads);
    if (static_cast<int>(t.size()) != loads) return {};
    for (int i = 0; i < loads; ++i) by_load[i].push_back(t[i]);
  }
  std::vector<double> medians;
  for (auto& v : by_load) {
    std::sort(v.begin(), v.end());
    medians.push_back(v[v.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--files")
    return run_loads(1, argv, std::atoi(argv[2]), std::atoi(argv[4]));
  constexpr int kLoads = 3;      // the first load and two reloads in one process
  constexpr int kProcesses = 3;  // fresh processes per size, medians of their figures
  std::printf("course_load_bench: the sample course with N chained files, milliseconds (first load, then reloads;"
              " medians of %d processes)\n", kProcesses);
  // The sample course alone, for what the extra files add.
  const std::vector<double> base = median_loads(argv[0], 0, kLoads, kProcesses);
  if (base.empty()) return 1;
  const double base_reload = std::min(base[1], base[2]);
  std::printf("  sample course alone   first %8.1f                      reload %8.1f\n", base[0], base_reload);
  double reference_first = 0, reference_reload = 0;
  for (int n : {50, 150, 500, 1500}) {
    const std::vector<double> t = median_loads(argv[0], n, kLoads, kProcesses);
    if (t.empty()) return 1;
    const double reload_ms = std::min(t[1], t[2]);
    const double first = (t[0] - base[0]) / n;
    const double reload = (reload_ms - base_reload) / n;
    if (n == 50) reference_first = first, reference_reload = reload;
    std::printf("  %4d extra files      first %8.1f (%5.2f a file, %.2fx)   reload %8.1f (%5.2f a file, %.2fx)\n", n,
                t[0], first, first / reference_first, reload_ms, reload, reload / reference_reload);
  }
  std::printf("  (the x figures are the cost per file against the 50-file course: flat is 1.00)\n");
  return 0;
}
