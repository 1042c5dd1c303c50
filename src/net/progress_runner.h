#pragma once
// The progress runner's waiting side: the wait of the calling thread, which keeps the windows
// painting while it waits, and the view the windows give it to show a run (the dialog with its
// message and "Abort" lives with the windows). The run itself (worker thread, mailbox, results)
// is Lisp: progress.lisp.
#include <functional>
#include <memory>
#include <string>

#include "net/progress.h"

namespace progress {

// What a run shows while it waits on the GUI thread (PROGRESS-DIALOG).
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void set_message(const std::string& text) = 0;
  // The run has ended (not aborted): the view goes for good.
  virtual void finish() = 0;
};

// Makes the view of a run, shown at once; on_abort asks the run to abort. Installed once by a
// program with windows; without one, runs wait without a view.
using ProgressViewFactory =
    std::function<std::unique_ptr<ProgressView>(const std::string& message, std::function<void()> on_abort)>;
void set_progress_view_factory(ProgressViewFactory factory);

// Asks every progress run in progress to abort, as its dialog's "Abort" does (for windows and
// front ends that offer their own way to stop an evaluation). False when none is running.
bool abort_all_runs();

}  // namespace progress

namespace net {
// The progress runner's host functions (package PROGRESS).
void install_lisp_bindings();
}  // namespace net
