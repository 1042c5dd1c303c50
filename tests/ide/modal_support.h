#pragma once
// Acting on a modal dialog as a person does: the test arranges what to do with the next modal
// window that appears (the dialog a menu item or button opens with exec()), then triggers it.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace ide_testing {

// Runs `act` on the first active modal widget that is not `except` (or of the wanted type),
// looking every 20 ms for up to `timeout_ms`.
template <class Dialog = QWidget>
void on_next_modal(std::function<void(Dialog*)> act, QWidget* except = nullptr, int timeout_ms = 20000) {
  QPointer<QWidget> skip(except);
  QTimer::singleShot(20, [act, skip, except, timeout_ms] {
    if (except && !skip) return;  // the owner is gone: no dialog of its can come any more
    QWidget* m = QApplication::activeModalWidget();
    auto* d = qobject_cast<Dialog*>(m);
    if (d && m != except) {
      act(d);
    } else if (timeout_ms > 0) {
      on_next_modal<Dialog>(act, skip.data(), timeout_ms - 20);
    }
  });
}

}  // namespace ide_testing
