// How the listener keeps up as its buffer grows: writing one line above the prompt, beside a plain
// QPlainTextEdit append of the same line, and one evaluation through Return, beside a bare
// eval_text call of the same expression. Run: build/bench/ide_listener_bench
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "model/embedded_listener_backend.h"
#include "ide/listener_editor.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives the mean, not a median: one pair of clock readings spans all n calls, so clock overhead is
// spread thin but a single slow call still raises the result. n must be above zero, and f receives
// the index of the call.
template <typename F>
double microseconds_per(int n, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment; it has to run before
  // QApplication, which picks the platform when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  model::EmbeddedListenerBackend backend;
  ide::ListenerEditor listener(backend, "CL-USER");
  QPlainTextEdit plain;
  listener.resize(800, 400);
  plain.resize(800, 400);
  listener.show();
  plain.show();
  QTest::keyClicks(&listener, "(list 1 2");  // half-typed input stays below every write

  std::printf("%-34s %12s %12s\n", "lines in buffer", "listener us", "plain us");
  const int batch = 1000;
  int lines = 0;
  for (int target : {1000, 10000, 50000}) {
    // Untimed filling up to the target, with the same text written to both widgets so that they
    // are compared after equal output.
    while (lines < target) {
      listener.write_before_prompt(QString("filler line %1").arg(lines), model::OutputKind::Print);
      plain.appendPlainText(QString("filler line %1").arg(lines));
      ++lines;
    }
    const double l = microseconds_per(batch, [&](int i) {
      listener.write_before_prompt(QString("measured line %1").arg(i), model::OutputKind::Print);
    });
    const double p = microseconds_per(batch, [&](int i) { plain.appendPlainText(QString("measured line %1").arg(i)); });
    // The measured lines stay in the buffers, so they count towards the next target: after 1000
    // the count is 2000, and the next fill writes 8000 more.
    lines += batch;
    std::printf("%-34d %12.1f %12.1f\n", target, l, p);
  }

  // A second listener, because the first still holds the unfinished "(list 1 2", which would run
  // into the typed expression.
  ide::ListenerEditor fresh(backend, "CL-USER");
  fresh.show();
  const int evals = 300;
  const double through_return = microseconds_per(evals, [&](int) {
    QTest::keyClicks(&fresh, "(+ 1 2)");
    QTest::keyClick(&fresh, Qt::Key_Return);
  });
  const double bare = microseconds_per(evals, [&](int) { embedded::eval_text("(+ 1 2)", "CL-USER"); });
  std::printf("\n%-34s %12.1f\n%-34s %12.1f\n", "(+ 1 2) typed + Return, us", through_return,
              "bare eval_text of (+ 1 2), us", bare);
  return 0;
}
