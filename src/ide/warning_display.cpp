/*
 * Routes user warnings to a modal message box, or to stderr when there is no QApplication to show
 * one.
 */
#include "ide/warning_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

#include "shell/user_warning.h"

namespace ide {
namespace {

void show_box(const QString& text) {
  QMessageBox box(QMessageBox::Warning, "VX Varnix", text, QMessageBox::Ok);
  // Otherwise Qt guesses the format, and text with angle brackets could be rendered as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void install_warning_display() {
  utils::set_warning_display([](const std::string& text) {
    const QString message = QString::fromStdString(text);
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
      std::fprintf(stderr, "Warning: %s\n", text.c_str());
    } else if (QThread::currentThread() == app->thread()) {
      show_box(message);
    } else {
      // Blocking on the GUI thread's own queue would deadlock, which is why that thread takes the
      // direct branch above.
      QMetaObject::invokeMethod(app, [message] { show_box(message); }, Qt::BlockingQueuedConnection);
    }
  });
}

}  // namespace ide
