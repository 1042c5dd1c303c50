/*
 * Turns SIGTERM and SIGHUP into an ordinary window close by way of a pipe. The signal handler
 * writes one byte, the notifier on the read end wakes the event loop, and its slot closes the
 * window if visible or else quits.
 */
#include "ide/termination_close.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ide {
namespace {

int wake_pipe[2] = {-1, -1};

// Whichever thread the signal reaches: only a byte into the pipe (async-signal-safe).
void on_termination(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
}

}  // namespace

void close_on_termination(QWidget* window) {
  // Non-blocking at both ends: a full pipe cannot stall the handler, and the draining loop below
  // stops once the pipe is empty.
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char bytes[16];
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (target && target->isVisible()) target->close();
    else QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace ide
