#pragma once
// Ctrl-C in the terminal listener: during an evaluation it aborts that evaluation (the listener
// prints "Aborted." and prompts again); otherwise it ends the program, as at any shell prompt.

namespace app {

// Before the Lisp system boots: SIGINT, on whichever thread it lands, wakes one watcher thread,
// which touches no Lisp and only asks the running evaluation to stop.
void install_terminal_interrupt();

// While one exists, Ctrl-C aborts the evaluation instead of ending the program.
class EvaluationInProgress {
 public:
  EvaluationInProgress();
  ~EvaluationInProgress();
  EvaluationInProgress(const EvaluationInProgress&) = delete;
  EvaluationInProgress& operator=(const EvaluationInProgress&) = delete;
};

}  // namespace app
