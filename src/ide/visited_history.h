#pragma once
// The back/forward history of the nodes (files, folders) the student visited in the main window:
// the "Previous File" and "Next File" commands.
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace ide {

class VisitedHistory {
 public:
  // IDE-INTERFACE-NOTE-VISIT: true when the node was recorded (not while recording is paused,
  // not an empty node, not the present one again).
  bool note(const QString& node);
  // IDE-INTERFACE-HISTORY-STEP: the nearest node back (or forth) that `gone` does not refuse,
  // now the present one; refused ones are dropped. None when nothing is left that way.
  std::optional<QString> step(bool back, const std::function<bool(const QString&)>& gone);
  // Emptied, with `present` as the present node.
  void clear(const QString& present);
  // *IDE-RECORDING-VISIT-P*: showing a node the history stepped to records no visit.
  void set_recording(bool recording) { recording_ = recording; }
  bool recording_p() const { return recording_; }

  const QString& node() const { return node_; }
  const std::deque<QString>& past() const { return past_; }      // newest first
  const std::deque<QString>& future() const { return future_; }  // nearest first

 private:
  bool recording_ = true;
  QString node_;
  std::deque<QString> past_;
  std::deque<QString> future_;
};

}  // namespace ide
