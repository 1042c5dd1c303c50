// The cost of evaluating the taught language: a naive Fibonacci of 25 defined with DEFVXFUN and
// evaluated through the listener path (COURSE-EVAL: read, hooks, progress worker, translation,
// printing), beside the same function as a plain Common Lisp function in the embedded system
// (bytecode, as student code runs) and CPython 3; and the load of the sample course (libraries +
// automatically loaded files). Prints medians of several runs and the ratios.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "support/sample_course.h"
#include "model/courses/library_signatures.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "model/evaluator.h"
#include "shell/build_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 7;

void lisp_or_die(const std::string& text, const char* package = "MODEL") {
  embedded::CallResult r = embedded::eval_text(text, package);
  if (!r.ok()) {
    std::fprintf(stderr, "eval_bench: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

double median_ms(const std::function<void()>& f, int runs = kRuns) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A case and its reference run in turn, so that the machine's drift hits both alike: the median
// of each and the median of the ratios of the rounds.
struct Paired {
  double ms, reference_ms, ratio;
};

Paired paired_medians(const std::function<void()>& f, const std::function<void()>& reference, int runs = kRuns) {
  std::vector<double> ours, theirs, ratios;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(median_ms(f, 1));
    theirs.push_back(median_ms(reference, 1));
    ratios.push_back(ours.back() / theirs.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(ours), median(theirs), median(ratios)};
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

double python_fib_ms(int n) {
  const std::string script =
      "import time\n"
      "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
      "ts = []\n"
      "for _ in range(7):\n    t = time.perf_counter(); fib(" + std::to_string(n) + "); ts.append((time.perf_counter() - t) * 1000)\n"
      "ts.sort(); print(ts[3])\n";
  FILE* p = popen(("python3 -c '" + script + "'").c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
  pclose(p);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<fs::path> booted = bench_support::boot_in_private_home(argc, argv, "eval-bench");
  if (!booted) return 1;
  const fs::path home = *booted;
  QCoreApplication app(argc, argv);

  if (!bench_support::use_sample_course_as_mirror(home)) return 1;

  const std::string make = "(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)";
  lisp_or_die(make);  // warm-up
  const double load_ms = median_ms([&] { lisp_or_die(make); });

  // fib with DEFVXFUN on the host's arithmetic, in the course package, so only the taught-language
  // call (call stack entry, trace check, argument check) differs from the plain function.
  lisp_or_die("(let ((*package* (course-package *current-course*)))"
              "  (eval (read-from-string \"(model:defvxfun vxfib (n) (if (cl:< n 2) n (cl:+ (vxfib (cl:- n 1)) (vxfib (cl:- n 2)))))\"))"
              "  (eval (read-from-string \"(cl:defun lispfib (n) (cl:if (cl:< n 2) n (cl:+ (lispfib (cl:- n 1)) (lispfib (cl:- n 2)))))\"))"
              "  (compile (find-symbol \"LISPFIB\" *package*)) t)");
  model::EvalContext context([](const model::OutputItem&) {});
  auto listener = [&](const char* text) {
    if (model::evaluate_listener_text(&context, text) != model::EvalStatus::Completed) {
      std::fprintf(stderr, "eval_bench: %s failed\n", text);
      std::exit(1);
    }
  };
  listener("(vxfib 25)");
  const double vx_ms = median_ms([&] { listener("(vxfib 25)"); });
  listener("(lispfib 25)");
  const double plain_listener_ms = median_ms([&] { listener("(lispfib 25)"); });
  const double plain_ms = median_ms([&] { lisp_or_die("(vx1::lispfib 25)"); });
  // The student's own DEFUN, on the course's taught +, - and <.
  listener("(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))");
  listener("(fib 25)");
  const Paired student25 = paired_medians([&] { listener("(fib 25)"); }, [&] { listener("(lispfib 25)"); });
  const double student_ms = student25.ms;
  const double empty_ms = median_ms([&] { listener("1"); }, 21);
  const double python_ms = python_fib_ms(25);
  // fib 30, the student's DEFUN beside the plain function and CPython.
  listener("(fib 30)");
  const Paired student30 = paired_medians([&] { listener("(fib 30)"); }, [&] { listener("(lispfib 30)"); });
  const double student30_ms = student30.ms;
  const double plain30_ms = student30.reference_ms;
  const double python30_ms = python_fib_ms(30);

  std::printf("eval_bench: medians of %d runs, milliseconds\n", kRuns);
  std::printf("  sample course load (libraries + automatic files)      %8.1f ms\n", load_ms);
  std::printf("  listener evaluation of 1 (fixed cost of one evaluation) %6.2f ms\n", empty_ms);
  std::printf("  fib 25, plain CL function (bytecode), called directly    %7.1f ms\n", plain_ms);
  std::printf("  fib 25, plain CL function through the listener path      %7.1f ms\n", plain_listener_ms);
  std::printf("  fib 25, DEFVXFUN through the listener path                %7.1f ms  (%.2fx plain)\n", vx_ms,
              vx_ms / plain_listener_ms);
  std::printf("  fib 25, student DEFUN on the taught + - < (listener)      %7.1f ms  (%.2fx plain)\n", student_ms,
              student_ms / plain_listener_ms);
  std::printf("  fib 25, student DEFUN and plain function run in turn     %7.1f / %.1f ms  (%.2fx, median of the ratios)\n",
              student25.ms, student25.reference_ms, student25.ratio);
  if (python_ms > 0)
    std::printf("  fib 25, CPython 3                                         %7.1f ms  (DEFVXFUN %.2fx, student DEFUN %.2fx CPython)\n",
                python_ms, vx_ms / python_ms, student_ms / python_ms);
  std::printf("  fib 30, plain CL function through the listener path      %7.1f ms\n", plain30_ms);
  std::printf("  fib 30, student DEFUN on the taught + - < (listener)      %7.1f ms  (%.2fx plain, median of the ratios, run in turn)\n",
              student30_ms, student30.ratio);
  if (python30_ms > 0)
    std::printf("  fib 30, CPython 3                                         %7.1f ms  (student DEFUN %.2fx CPython)\n",
                python30_ms, student30_ms / python30_ms);
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
