// A code editor with a 20,000-line course file: opening it (read through the course layer, put
// into the editor, coloured and shown up to its first frame; then the first turn of the event
// loop, in which the editor's idle work continues), one keystroke at the top (with the repaint it causes),
// and "Evaluate Expression" at the cursor (finding the expression in the whole text and
// evaluating it). Medians of several runs. Run: build/bench/ide_editor_bench
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/lisp_bindings.h"
#include "ide/code_editor.h"
#include "model/embedded_listener_backend.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("big.lisp");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 3) |#\n");
    for (int i = 0; i < 4000; ++i)
      f.write(QString("(defun f%1 (x)\n  \"Doc of f%1.\"\n  (if (null x) 0 ; end\n      (+ 1 (f%1 (cdr x)))))\n\n")
                  .arg(i)
                  .toUtf8());
  }
  model::EmbeddedListenerBackend backend;
  std::vector<double> open, idle, key, eval;
  for (int run = 0; run < 7; ++run) {
    auto start = Clock::now();
    auto* editor = new ide::CodeEditor(backend);
    editor->resize(900, 700);
    editor->set_file(path);
    editor->show();
    editor->repaint();
    open.push_back(ms_since(start));  // the first frame is on screen
    // Scintilla wraps the lines beyond the visible ones in idle steps afterwards.
    start = Clock::now();
    QApplication::processEvents();
    idle.push_back(ms_since(start));

    editor->set_cursor_offset(1);
    for (int k = 0; k < 5; ++k) {
      start = Clock::now();
      QTest::keyClick(editor, 'a');
      editor->repaint();
      key.push_back(ms_since(start));
    }
    editor->set_cursor_offset(editor->text().indexOf("(defun f2000") + 3);
    editor->set_listener_write([](const model::OutputItem&) {});
    start = Clock::now();
    editor->handle_eval_current_expression();
    eval.push_back(ms_since(start));
    delete editor;  // saves the changes
  }
  std::printf("%-46s %10s\n", "20,000-line course file", "median ms");
  std::printf("%-46s %10.1f\n", "open (read, load, colour, show)", median(open));
  std::printf("%-46s %10.1f\n", "first event-loop turn after opening", median(idle));
  std::printf("%-46s %10.2f\n", "keystroke at the top (with repaint)", median(key));
  std::printf("%-46s %10.1f\n", "Evaluate Expression at the cursor (incl. save)", median(eval));
  return 0;
}
