// One evaluation that writes 1,000,000 lines (or the count given) into the listener must not freeze the window: the real
// ListenerEditor with the course listener backend (COURSE-EVAL on the sample course, lecture 3), a
// taught-language function printing each line through the progress facility as trace lines are
// printed, typed and Return pressed. While the output arrives, the longest gap between event-loop
// turns (a 1 ms timer) and between repaints of the listener is measured.
// Run: build/bench/ide_listener_flood_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/lisp_bindings.h"
#include "support/sample_course.h"
#include "model/courses/library_signatures.h"
#include "model/course_listener_backend.h"
#include "ide/listener_editor.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "shell/build_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultLines = 1000000;

void lisp_or_die(const std::string& text, const char* package = "MODEL") {
  embedded::CallResult r = embedded::eval_text(text, package);
  if (!r.ok()) {
    std::fprintf(stderr, "listener_flood_bench: %s: %s\n", text.c_str(), r.message.c_str());
    std::exit(1);
  }
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Records the longest gap between two events of one kind while armed.
struct GapMeter {
  QElapsedTimer clock;
  qint64 last = 0;  // the gap before the first event counts too
  qint64 longest = 0;
  int count = 0;
  void tick() {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++count;
  }
};

class PaintSpy : public QObject {
 public:
  GapMeter* meter = nullptr;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && meter) meter->tick();
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int kLines = argc > 1 ? std::atoi(argv[1]) : kDefaultLines;
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("vx-flood-bench-" + std::to_string(rd()));
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  QApplication app(argc, argv);

  if (!bench_support::use_sample_course_as_mirror(home)) return 1;
  lisp_or_die("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  // A taught-language function of the course that prints N lines, each as one listener write.
  lisp_or_die("(let ((*package* (course-package *current-course*)))"
              "  (eval (read-from-string \"(model:defvxfun flood (n) (cl:dotimes (i n) (progress:progress-print "
              "(cl:list (cl:format nil \\\"output line ~d of the evaluation\\\" i)))) n)\")) t)");

  model::CourseListenerBackend backend;
  ide::ListenerEditor listener(backend, QString::fromStdString(backend.course_language_name()));
  listener.resize(900, 500);
  listener.show();
  QTest::qWaitForWindowExposed(&listener);

  GapMeter turns, paints;
  PaintSpy spy;
  spy.meter = &paints;
  listener.viewport()->installEventFilter(&spy);
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { turns.tick(); });

  QTest::keyClicks(&listener, QString("(flood %1)").arg(kLines));
  QElapsedTimer total;
  turns.clock.start();
  paints.clock.start();
  ticker.start();
  total.start();
  QTest::keyClick(&listener, Qt::Key_Return);
  const qint64 eval_ns = total.nsecsElapsed();
  turns.tick();  // the gap up to the end counts too
  paints.tick();
  ticker.stop();
  const long long lines = listener.document()->blockCount() + listener.trimmed_lines();
  if (lines < kLines) {
    std::fprintf(stderr, "listener_flood_bench: only %lld lines arrived\n", lines);
    return 1;
  }
  std::printf("listener_flood_bench: one evaluation writing %d lines into the listener (course listener)\n", kLines);
  std::printf("  evaluation, typed Return to fresh prompt      %9.1f ms  (%.0f lines/s; target 100,000 or more)\n",
              eval_ns / 1e6, kLines / (eval_ns / 1e9));
  std::printf("  longest gap between event-loop turns          %9.1f ms  (%d turns)\n", turns.longest / 1e6,
              turns.count - 1);
  std::printf("  longest gap between listener repaints         %9.1f ms  (%d repaints)\n", paints.longest / 1e6,
              paints.count - 1);
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
