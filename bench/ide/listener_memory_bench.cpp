// The listener's memory while a student's program prints without end: the real ListenerEditor
// with the course listener backend (sample course, lecture 3), a taught-language function writing
// N lines through the progress facility (100 lines per write), typed and Return pressed. Prints
// the resident set size when idle and after 1,000,000 lines with the default maximum of kept
// lines, beside the same listener with no practical maximum after 100,000 lines (the growth per
// line that the maximum stops). Run: build/bench/ide_listener_memory_bench
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/lisp_bindings.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "model/course_listener_backend.h"
#include "ide/ide_preferences.h"
#include "ide/listener_editor.h"
#include "support/sample_course.h"

namespace fs = std::filesystem;

namespace {

void lisp_or_die(const std::string& text, const char* package = "MODEL") {
  embedded::CallResult r = embedded::eval_text(text, package);
  if (!r.ok()) {
    std::fprintf(stderr, "listener_memory_bench: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

double rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      in >> kb;
      return kb / 1024.0;
    }
    std::getline(in, key);
  }
  return -1;
}

// Types (flood N) into a fresh listener with the given maximum and returns the RSS after it.
double rss_after(model::CourseListenerBackend& backend, int maximum_lines, long lines, long long* trimmed) {
  ide::ListenerEditor listener(backend, QString::fromStdString(backend.course_language_name()));
  listener.set_maximum_lines(maximum_lines);
  listener.resize(900, 500);
  listener.show();
  QTest::qWaitForWindowExposed(&listener);
  QTest::keyClicks(&listener, QString("(flood %1)").arg(lines / 100));
  QTest::keyClick(&listener, Qt::Key_Return);
  QApplication::processEvents();
  *trimmed = listener.trimmed_lines();
  return rss_mb();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::optional<fs::path> booted = bench_support::boot_in_private_home(argc, argv, "memory-bench");
  if (!booted) return 1;
  const fs::path home = *booted;
  QApplication app(argc, argv);
  if (!bench_support::use_sample_course_as_mirror(home)) return 1;
  lisp_or_die("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  // N writes of 100 lines each, as a printing loop of the course's language would make them.
  lisp_or_die("(let ((*package* (course-package *current-course*)))"
              "  (eval (read-from-string \"(model:defvxfun flood (n) (cl:dotimes (i n) (progress:progress-print "
              "(cl:loop for j below 100 collect (cl:format nil \\\"output line ~d of the evaluation\\\" (cl:+ (cl:* i 100) j))))) n)\")) t)");
  model::CourseListenerBackend backend;
  long long trimmed = 0;
  rss_after(backend, 1000, 1000, &trimmed);  // warm-up: the window, fonts, the first evaluation
  const double idle = rss_mb();
  const double bounded = rss_after(backend, ide::preference::kListenerDefaultMaximumLines, 1000000, &trimmed);
  const long long bounded_trimmed = trimmed;
  const double after_bounded = rss_mb();
  const double unbounded = rss_after(backend, 10000000, 100000, &trimmed);
  std::printf("listener_memory_bench: resident set size, MB\n");
  std::printf("  idle (listener shown, course loaded)                    %8.1f\n", idle);
  std::printf("  after 1,000,000 lines, keeping the last %d         %8.1f  (+%.1f; %lld lines dropped)\n",
              ide::preference::kListenerDefaultMaximumLines, bounded, bounded - idle, bounded_trimmed);
  std::printf("  reference: after 100,000 lines kept whole               %8.1f  (+%.1f from %.1f: %.2f KB a line)\n",
              unbounded, unbounded - after_bounded, after_bounded, (unbounded - after_bounded) * 1024 / 100000);
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
