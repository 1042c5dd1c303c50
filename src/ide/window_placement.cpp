#include "ide/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace ide {
namespace {

// Escape that no control of the window took (a key event goes up to the window when its focus
// widget ignores it) closes the window.
class EscapeCloser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      static_cast<QWidget*>(watched)->close();
      return true;
    }
    return false;
  }
};

class Unminimiser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      auto* window = static_cast<QWidget*>(watched);
      if (window->windowState() & Qt::WindowMinimized) {
        // After the state change has been delivered, or the window manager undoes the undoing.
        QTimer::singleShot(0, window, [window] {
          window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
          window->show();
          window->raise();
          window->activateWindow();
        });
      }
    }
    return false;
  }
};

// The frame's extra size around the client area: known once shown, guessed before.
QSize frame_margins(const QWidget* window) {
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  return frame.isEmpty() ? QSize(16, 48) : frame;
}

}  // namespace

void show_on_screen(QWidget* window, QWidget* over) {
  if (!over) over = QApplication::activeWindow();
  if (over == window) over = nullptr;
  QScreen* screen = over ? over->screen() : window->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  window->adjustSize();
  QSize size = window->size();
  if (room.isValid()) {
    const QSize frame = frame_margins(window);
    size = size.boundedTo(room.size() - frame);
    window->resize(size);
    QPoint top_left = over ? over->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2)
                           : room.center() - QPoint(size.width() / 2, size.height() / 2);
    const QSize whole = size + frame;
    top_left.setX(std::clamp(top_left.x(), room.left(), std::max(room.left(), room.right() + 1 - whole.width())));
    top_left.setY(std::clamp(top_left.y(), room.top(), std::max(room.top(), room.bottom() + 1 - whole.height())));
    window->move(top_left);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void close_on_escape(QWidget* window) { window->installEventFilter(new EscapeCloser(window)); }

void keep_unminimised(QWidget* window) { window->installEventFilter(new Unminimiser(window)); }

}  // namespace ide
