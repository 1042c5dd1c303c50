// The language-elements panel with 2,000 elements in the course package: filling the browser
// (rows read from the model, the Qt item model and its sorting proxy) beside listing the same
// elements in Lisp alone; the Details text of one element beside computing its pieces in Lisp;
// and a keystroke in the listener with the panel shown (the operator being typed becomes the
// current element, then the window repaints) beside the same keystroke with the panel hidden.
// Medians of several runs. Run: build/bench/ide_elements_bench
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "ide/element_info_pane.h"
#include "ide/elements_browser.h"
#include "ide/ide_interface.h"
#include "ide/language_elements_interface.h"
#include "ide/listener_editor.h"
#include "ide/value_inspector.h"
#include "model/course_listener_backend.h"
#include "support/sample_course.h"

namespace {

constexpr int kRuns = 9;
constexpr int kElements = 2000;

double median_ms(const std::function<void()>& f, const std::function<void()>& before = {}) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void lisp_or_die(const std::string& text) {
  embedded::CallResult r = embedded::eval_text(text, "MODEL");
  if (!r.ok()) {
    std::fprintf(stderr, "elements_bench: %s\n", r.message.c_str());
    std::exit(1);
  }
}

// One keystroke in the listener, then the repaint it causes.
double keystroke_ms(ide::IdeInterface& window, ide::ListenerEditor& listener) {
  return median_ms(
      [&] {
        QTest::keyClick(&listener, Qt::Key_Space);
        window.repaint();
      },
      [&] {
        listener.clear_input();
        QTest::keyClicks(&listener, "(f17");
      });
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A private home, so the panel's stored preferences never reach the user's.
  const auto home = bench_support::boot_in_private_home(argc, argv, "elements-bench");
  if (!home) return 1;
  QApplication app(argc, argv);
  if (!bench_support::use_sample_course_as_mirror(*home)) return 1;
  lisp_or_die("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  // 2,000 documented functions of lecture 3, as a course file would define them.
  lisp_or_die("(let ((*package* (course-package *current-course*))"
              "      (*definition-location* (list :source #p\"/tmp/many.lisp\" :lecture 3)))"
              "  (dotimes (i " + std::to_string(kElements) + " t)"
              "    (eval (read-from-string (format nil \"(model::defvxfun f~d (x) \\\"Doc ~d.\\\" x)\" i i)))))");

  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, ide::CourseSummary{"VX1", 3, "Lists"});
  window.resize(1300, 800);
  window.show();
  QTest::qWaitForWindowExposed(&window);
  while (!window.shown_p()) QApplication::processEvents();
  ide::LanguageElementsInterface* lei = window.lei_pane();
  ide::LanguageElementsBrowser* browser = lei->browser_pane();
  lei->tabs()->setCurrentIndex(1);

  const double lisp_list = median_ms([] {
    embedded::call("MODEL", "LEV-COURSE-ELEMENTS");
  });
  const double lisp_rows = median_ms([] {
    embedded::CallResult r = embedded::call("MODEL", "LEV-COURSE-ELEMENTS");
    embedded::call("MODEL", "LEV-ELEMENT-ROWS", {r.value()});
  });
  const double fill = median_ms([&] {
    browser->display_all_symbols(true);
    browser->list_panel()->repaint();
  });
  const double unchanged = median_ms([&] { browser->display_all_symbols(false); });
  const int shown = browser->list_panel()->model()->rowCount();

  lei->tabs()->setCurrentIndex(0);
  const std::vector<model::ElementRow> f17 = model::symbol_elements("F17");
  std::vector<model::Handle> handles;
  for (const model::ElementRow& r : f17) handles.push_back(r.element);
  const double pieces = median_ms([&] { model::details_text(handles); });
  const double details = median_ms([&] {
    lei->info_pane()->display_elements(handles);
    lei->info_pane()->repaint();
  });

  ide::ListenerEditor* listener = window.listener();
  listener->setFocus();
  const double key_shown = keystroke_ms(window, *listener);
  window.set_lei_visible_p(false);
  QApplication::processEvents();
  const double key_hidden = keystroke_ms(window, *listener);

  std::printf("course package elements: %d, listed by the browser: %d\n", static_cast<int>(f17.empty() ? 0 : kElements), shown);
  std::printf("list the elements in Lisp alone:            %8.2f ms\n", lisp_list);
  std::printf("their rows (texts, sort keys) in Lisp:      %8.2f ms\n", lisp_rows);
  std::printf("fill the browser (rows, model, sort, paint): %8.2f ms  (%.1fx Lisp listing)\n", fill, fill / lisp_list);
  std::printf("redisplay with the same elements:           %8.2f ms\n", unchanged);
  std::printf("details pieces of one element in Lisp:      %8.3f ms\n", pieces);
  std::printf("details text shown and painted:             %8.3f ms\n", details);
  std::printf("keystroke to repaint, panel shown:          %8.2f ms\n", key_shown);
  std::printf("keystroke to repaint, panel hidden:         %8.2f ms\n", key_hidden);
  std::error_code ec;
  std::filesystem::remove_all(*home, ec);
  return 0;
}
