// Cost of a call of a taught-language function or message against the embedded system's own
// function and generic function, all evaluated the way student code is (bytecode compiler).
// Prints one line per case: name, calls, milliseconds, nanoseconds per call.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"

namespace {

void eval_or_die(const std::string& text, const char* package = "VX-BENCH") {
  embedded::CallResult r = embedded::eval_text(text, package);
  if (!r.ok()) {
    std::fprintf(stderr, "bench setup failed: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

double run_ms(const char* form) {
  auto start = std::chrono::steady_clock::now();
  eval_or_die(form);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of several runs after a warm-up, printed; returns it.
double measure(const char* label, const char* form, long calls, int runs = 5) {
  eval_or_die(form);  // warm up
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run_ms(form));
  std::sort(times.begin(), times.end());
  double ms = times[times.size() / 2];
  std::printf("%-52s %9ld calls %9.1f ms %8.0f ns/call\n", label, calls, ms, ms * 1e6 / calls);
  return ms;
}

// A case and its reference run in turn, so that the machine's drift hits both alike: prints the
// median of each and the median of the ratios of the rounds; returns that ratio.
double measure_pair(const char* label, const char* form, const char* reference_label,
                    const char* reference_form, long calls, int rounds = 9) {
  eval_or_die(form);
  eval_or_die(reference_form);
  std::vector<double> ours, theirs, ratios;
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(run_ms(form));
    theirs.push_back(run_ms(reference_form));
    ratios.push_back(ours.back() / theirs.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double a = median(ours), b = median(theirs), ratio = median(ratios);
  std::printf("%-52s %9ld calls %9.1f ms %8.0f ns/call\n", label, calls, a, a * 1e6 / calls);
  std::printf("%-52s %9ld calls %9.1f ms %8.0f ns/call\n", reference_label, calls, b, b * 1e6 / calls);
  std::printf("ratio %s / %s (median of %d rounds): %.3f\n", label, reference_label, rounds, ratio);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  eval_or_die("(defpackage \"VX-BENCH\" (:use \"COMMON-LISP\" \"MODEL\"))", "CL-USER");
  eval_or_die("(defun lisp-fib (n) (if (< n 2) n (+ (lisp-fib (- n 1)) (lisp-fib (- n 2)))))");
  eval_or_die("(defvxfun vx-fib (n) (if (< n 2) n (+ (vx-fib (- n 1)) (vx-fib (- n 2)))))");
  eval_or_die("(defvxfun vx-id (x) x)");
  eval_or_die("(defun lisp-id (x) x)");
  eval_or_die("(progn (defgeneric lisp-area (x)) (defmethod lisp-area ((x integer)) x))");
  eval_or_die("(defvxmethod vx-area ((x integer)) x)");
  eval_or_die("(setf model::*trace-line-printer* (lambda (line) line))");
  const long fib_calls = 21891;  // calls made by (fib 20)
  const long loop_calls = 100000;
  measure("plain recursion (defun), fib 20", "(lisp-fib 20)", fib_calls);
  measure("taught recursion (defvxfun), fib 20", "(vx-fib 20)", fib_calls);
  measure("calls from outside (defun)", "(dotimes (i 100000) (lisp-id i))", loop_calls);
  measure("calls from outside (defvxfun: shell + core)", "(dotimes (i 100000) (vx-id i))", loop_calls);
  measure("generic function (defmethod)", "(dotimes (i 100000) (lisp-area i))", loop_calls);
  measure("message (defvxmethod)", "(dotimes (i 100000) (vx-area i))", loop_calls);
  eval_or_die("(trace-fun #'vx-fib)");
  measure("taught recursion traced, fib 20 (lines dropped)", "(vx-fib 20)", fib_calls, 3);

  // Tracing switched off again must cost what never tracing costs: the same function, defined
  // twice, one of them traced and untraced.
  eval_or_die("(defvxfun never-traced (n) (if (< n 2) n (+ (never-traced (- n 1)) (never-traced (- n 2)))))");
  eval_or_die("(defvxfun was-traced (n) (if (< n 2) n (+ (was-traced (- n 1)) (was-traced (- n 2)))))");
  eval_or_die("(progn (trace-fun #'was-traced) (was-traced 3) (untrace-fun #'was-traced))");
  double never = 0, was = 0;
  for (int round = 0; round < 3; ++round) {  // interleaved, so drift hits both alike
    never += measure("taught recursion never traced, fib 20", "(never-traced 20)", fib_calls);
    was += measure("taught recursion traced then untraced, fib 20", "(was-traced 20)", fib_calls);
  }
  std::printf("ratio traced-then-untraced / never traced: %.3f\n", was / never);

  // A message called on an instance of a taught class against a plain taught function call.
  eval_or_die("(defvxclass bench-circle () ((r :initarg :r :vx-reader bench-radius)))");
  eval_or_die("(defvxmethod bench-area ((c bench-circle)) 1)");
  eval_or_die("(defvxfun bench-plain (c) 1)");
  eval_or_die("(defvar *circle* (make-instance 'bench-circle :r 2))");
  double message = measure("message on a class instance (defvxmethod)",
                           "(dotimes (i 100000) (bench-area *circle*))", loop_calls);
  double plain = measure("plain taught function, same argument (defvxfun)",
                         "(dotimes (i 100000) (bench-plain *circle*))", loop_calls);
  double reader = measure("slot reader of a taught class (accessor method)",
                          "(dotimes (i 100000) (bench-radius *circle*))", loop_calls);
  std::printf("ratio message / plain function: %.3f; slot reader / plain function: %.3f\n", message / plain,
              reader / plain);
  // The references, each run in turn with its case: the embedded system's own generic function on
  // an instance and its own reader.
  eval_or_die("(defclass lisp-circle () ((r :initarg :r :reader lisp-radius)))");
  eval_or_die("(defmethod lisp-circle-area ((c lisp-circle)) 1)");
  eval_or_die("(defvar *lisp-circle* (make-instance 'lisp-circle :r 2))");
  measure_pair("message on a class instance (defvxmethod)", "(dotimes (i 100000) (bench-area *circle*))",
               "generic function on an instance (defmethod)",
               "(dotimes (i 100000) (lisp-circle-area *lisp-circle*))", loop_calls);
  measure_pair("slot reader of a taught class (accessor method)",
               "(dotimes (i 100000) (bench-radius *circle*))", "slot reader of a plain class (defclass :reader)",
               "(dotimes (i 100000) (lisp-radius *lisp-circle*))", loop_calls);
  // A message traced and untraced again must cost what a never traced one costs; so must a reader.
  eval_or_die("(defvxmethod was-traced-area ((c bench-circle)) 1)");
  eval_or_die("(progn (trace-fun #'was-traced-area) (was-traced-area *circle*) (untrace-fun #'was-traced-area))");
  measure_pair("message traced then untraced", "(dotimes (i 100000) (was-traced-area *circle*))",
               "message never traced", "(dotimes (i 100000) (bench-area *circle*))", loop_calls);
  eval_or_die("(defvxclass traced-circle () ((r :initarg :r :vx-reader traced-radius)))");
  eval_or_die("(defvar *traced-circle* (make-instance 'traced-circle :r 2))");
  eval_or_die("(progn (trace-fun #'traced-radius) (traced-radius *traced-circle*) (untrace-fun #'traced-radius))");
  measure_pair("slot reader traced then untraced", "(dotimes (i 100000) (traced-radius *traced-circle*))",
               "slot reader never traced", "(dotimes (i 100000) (bench-radius *circle*))", loop_calls);
  return 0;
}
