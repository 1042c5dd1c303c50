#pragma once
// The progress runner as C++ code on a worker sees it (the runner itself: progress.lisp).
#include <functional>
#include <string>

#include "embedded/boundary.h"

namespace progress {

// CHECK-TERMINATION for C++ code on a progress worker (the mirror calls it at every directory):
// when an abort of the run was requested, throws RunAborted, which unwinds the C++ code and, once
// it reaches Lisp, ends the run through its abort restart. Does nothing elsewhere.
void check_termination();

// PROGRESS:MESSAGE for C++ code on a progress worker: the run's dialog shows `text` (from when it
// appears, if it is not shown yet). Does nothing outside a worker.
void message(const std::string& text);

class RunAborted : public embedded::LispCondition {
 public:
  RunAborted();
};

// CALL-WITH-PROGRESS for C++ work: runs `work` on a "Progress Worker" thread behind the dialog,
// as a Lisp caller's run does (warnings re-signalled here through the warning channel).
struct ProgressOptions {
  double dialog_delay = 1.0;           // :DIALOG-DELAY, seconds
  std::string message = "Computing…";  // :MESSAGE
  bool killablep = false;              // :KILLABLEP (a kill waits for the C++ code to return)
  bool log_errors = true;              // :HANDLER-HOOK LOG-ERROR-TO-FILE
};

// The user aborted the run (or closed its dialog).
class RunAbortedByUser : public std::runtime_error {
 public:
  RunAbortedByUser() : std::runtime_error("The operation was aborted. ") {}
};

// Throws RunAbortedByUser after an abort and embedded::LispError when the work ended with an
// error (a C++ exception of the work arrives as the Lisp condition it became).
void call_with_progress(const ProgressOptions& options, std::function<void()> work);

}  // namespace progress
