/*
 * Registers a message box, the system beep and the progress dialog with the layers below, which
 * can then ask for a message box from another thread too.
 */
#include "ide/window_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "ide/progress_dialog.h"
#include "shell/lisp_bindings.h"
#include "shell/startup.h"

namespace ide {
namespace {

void show_message_box(shell::MessageKind kind, const std::string& text) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  auto show = [kind, text] {
    QMessageBox box(kind == shell::MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning, "VX Varnix",
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  // Widgets must run on the application's thread. Another thread queues the box there and waits
  // until it is dismissed; on that thread itself a blocking queued call would deadlock.
  if (QThread::currentThread() == app->thread()) show();
  else QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

}  // namespace

void install_window_services() {
  shell::set_message_presenter(show_message_box);
  shell::beeper() = [] { QApplication::beep(); };
  install_progress_dialog();
}

}  // namespace ide
