// Cost of a progress run that ends within its delay (no dialog), against calling the function
// directly, and of writing one error-log entry. Run: bench/progress.sh BUILD
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "ide/progress_dialog.h"
#include "net/progress_runner.h"
#include "shell/error_log.h"
#include "shell/user_warning.h"

namespace {

// Gives the mean wall-clock milliseconds over n evaluations: 300 calls taking 600 ms in total give
// 2. The form is passed as text each time, so the cost of eval_text itself is in every figure.
double ms_per_call(const std::string& form, int n) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    // A failing form ends the program, so an error is never timed as a fast call.
    if (!embedded::eval_text(form).ok()) std::abort();
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!embedded::boot(argc, argv, embedded::program_lisp_modules()).ok) return 1;
  shell::install_error_log_bindings();
  shell::install_user_warning_bindings();
  net::install_lisp_bindings();
  // Must come before QApplication, which picks its platform plugin when constructed. The final 0
  // keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ide::install_progress_dialog();  // runs show the real dialog
  const int n = 300;
  embedded::define_function("CL-USER", "BENCH-HOST-NOTHING", [](const std::vector<embedded::Value>&) { return embedded::nil(); });
  // Only 5 rounds, since each makes 100000 calls. The figure is per round, compiling included: 10
  // ms would mean at most 100 ns per host call.
  std::printf("100000 host function calls        %.3f ms\n",
              ms_per_call("(funcall (compile nil '(lambda () (dotimes (i 100000) (bench-host-nothing)))))", 5));
  std::printf("direct call                       %.3f ms\n", ms_per_call("(funcall (lambda () 1))", n));
  std::printf("bare Lisp thread, joined           %.3f ms\n",
              ms_per_call("(mp:process-join (mp:process-run-function \"x\" (lambda () 1)))", n));
  std::printf("progress run, GUI thread           %.3f ms\n", ms_per_call("(progress:call-with-progress nil (lambda () 1))", n));
  // The figure covers the whole run with its ten prints; subtract the plain run above and divide
  // by ten for one print.
  std::printf("progress run with 10 prints        %.3f ms\n",
              ms_per_call("(progress:call-with-progress (list :printer (lambda (&rest a) a))"
                          " (lambda () (dotimes (i 10) (progress:progress-print (list i)))))", n));
  std::printf("progress run with 10 client calls  %.3f ms\n",
              ms_per_call("(progress:call-with-progress nil"
                          " (lambda () (dotimes (i 10) (progress:progress-call-in-client-process #'identity i))))", n));
  const auto dir = std::filesystem::temp_directory_path() / "vx-bench-error-log";
  // The folder name is fixed, so entries left by an interrupted run are cleared first.
  std::filesystem::remove_all(dir);
  embedded::eval_text("(utils:log-init \"" + dir.string() + "/\" \"vx-varnix-error-log-\" \"log\" 5 \"VX-VARNIX PR bench\")");
  // handler-bind calls its handler before the stack unwinds, so the frames that signalled the
  // error still exist while the entry is written. The return-from then leaves the block normally,
  // and ms_per_call sees a success.
  std::printf("log entry with Lisp backtrace      %.3f ms\n",
              ms_per_call("(block b (handler-bind ((error (lambda (c) (return-from b (utils:log-error-to-file c)))))"
                          " (error \"x\")))", n));
  std::filesystem::remove_all(dir);
  return 0;
}
