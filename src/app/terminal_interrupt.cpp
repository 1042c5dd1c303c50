#include "app/terminal_interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "model/evaluator.h"

namespace app {
namespace {

std::atomic<bool> evaluating{false};
int wake_pipe[2] = {-1, -1};

// Whichever thread the signal reaches: only a byte into the pipe (async-signal-safe).
void on_interrupt(int) {
  const int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void watch_interrupts() {
  for (;;) {
    char byte;
    ssize_t n = ::read(wake_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (!evaluating.load()) {
      // At the prompt: the program ends, its transcript complete on a line of its own.
      std::fputc('\n', stdout);
      std::fflush(stdout);
      ::_exit(130);
    }
    // The evaluation's run may be about to begin: ask again for a moment until it can be stopped.
    for (int attempt = 0; attempt < 200 && evaluating.load() && !model::abort_evaluation(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void install_terminal_interrupt() {
  if (::pipe2(wake_pipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a read of standard input goes on after the signal
  if (::sigaction(SIGINT, &action, nullptr) != 0) return;
  std::thread(watch_interrupts).detach();
}

EvaluationInProgress::EvaluationInProgress() { evaluating.store(true); }
EvaluationInProgress::~EvaluationInProgress() { evaluating.store(false); }

}  // namespace app
