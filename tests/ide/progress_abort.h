#pragma once
// Pressing the progress dialog's Abort button as a person does: once the dialog is up, with the
// mouse, once. The watch looks for the dialog while the test runs the evaluation that shows it.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ide/progress_dialog.h"

namespace ide_testing {

class AbortWhenProgressShows {
 public:
  // `ready` holds the press back until the moment the test waits for; `before_click` runs just
  // before the press.
  explicit AbortWhenProgressShows(int interval_ms = 50, std::function<bool()> ready = {},
                                  std::function<void()> before_click = {}) {
    QObject::connect(&watch_, &QTimer::timeout, [this, ready, before_click] {
      if (clicked_ || (ready && !ready())) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<progress::ProgressDialog*>(w); d && d->isVisible()) {
          clicked_ = true;
          if (before_click) before_click();
          QTest::mouseClick(d->pd_abort_button(), Qt::LeftButton);
          return;
        }
    });
    watch_.start(interval_ms);
  }
  void stop() { watch_.stop(); }
  bool clicked() const { return clicked_; }

 private:
  QTimer watch_;
  bool clicked_ = false;
};

}  // namespace ide_testing
