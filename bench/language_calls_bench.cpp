// Cost of a call of a taught-language function or message against the embedded system's own
// function and generic function, all evaluated the way student code is (bytecode compiler).
// Prints one line per case: name, calls, milliseconds, nanoseconds per call.
#include <chrono>
#include <cstdio>
#include <string>

#include "language/embedded/boundary.h"
#include "language/embedded/lisp_modules.h"
#include "language/embedded/runtime.h"

namespace {

// Ends the whole program on the first form that fails, so a later figure never rests on a missing
// definition. The default package exists only once main has evaluated its defpackage form, which
// is why that one form is evaluated in CL-USER.
void eval_or_die(const std::string& text, const char* package = "VX-BENCH") {
  embedded::CallResult r = embedded::eval_text(text, package);
  if (!r.ok()) {
    std::fprintf(stderr, "bench setup failed: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

// Evaluates the form twice and times only the second run. The count in calls is used just as the
// divisor, so it must match what the form really does: 50 ms over 100000 calls prints as 500
// ns/call. The time of eval_text itself and of any dotimes loop is part of the figure.
void measure(const char* label, const char* form, long calls) {
  eval_or_die(form);  // warm up
  auto start = std::chrono::steady_clock::now();
  eval_or_die(form);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %9ld calls %9.1f ms %8.0f ns/call\n", label, calls, ms, ms * 1e6 / calls);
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
  // Replaces the printer with a function that only returns its line, so the traced case at the end
  // measures tracing and not terminal output.
  eval_or_die("(setf model::*trace-line-printer* (lambda (line) line))");
  // The calls follow C(n) = 1 + C(n-1) + C(n-2) with C(0) = C(1) = 1, which gives 2 * 10946 - 1 =
  // 21891 for n = 20. Change this number together with the argument in the fib forms.
  const long fib_calls = 21891;  // calls made by (fib 20)
  const long loop_calls = 100000;
  measure("plain recursion (defun), fib 20", "(lisp-fib 20)", fib_calls);
  measure("taught recursion (defvxfun), fib 20", "(vx-fib 20)", fib_calls);
  measure("calls from outside (defun)", "(dotimes (i 100000) (lisp-id i))", loop_calls);
  measure("calls from outside (defvxfun: shell + core)", "(dotimes (i 100000) (vx-id i))", loop_calls);
  measure("generic function (defmethod)", "(dotimes (i 100000) (lisp-area i))", loop_calls);
  measure("message (defvxmethod)", "(dotimes (i 100000) (vx-area i))", loop_calls);
  // Must come after the untraced vx-fib measurement, because the function stays traced from here
  // on.
  eval_or_die("(trace-fun #'vx-fib)");
  measure("taught recursion traced, fib 20 (lines dropped)", "(vx-fib 20)", fib_calls);
  return 0;
}
