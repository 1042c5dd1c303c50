/*
 * Keeps the present node between two stacks whose fronts lie nearest to it; a new visit empties
 * the forward stack, a step moves the present node onto the opposite one.
 */
#include "ide/visited_history.h"

namespace ide {

bool VisitedHistory::note(const QString& node) {
  if (!recording_ || node.isEmpty() || node == node_) return false;
  if (!node_.isEmpty()) past_.push_front(node_);
  future_.clear();
  node_ = node;
  return true;
}

std::optional<QString> VisitedHistory::step(bool back, const std::function<bool(const QString&)>& gone) {
  std::deque<QString>& from = back ? past_ : future_;
  std::deque<QString>& to = back ? future_ : past_;
  while (!from.empty()) {
    const QString node = from.front();
    from.pop_front();
    // With past B, A and present C, a step back when B is gone drops B, makes A present and puts C
    // into the future.
    if (gone(node)) continue;
    if (!node_.isEmpty()) to.push_front(node_);
    node_ = node;
    return node;
  }
  return std::nullopt;
}

void VisitedHistory::clear(const QString& present) {
  past_.clear();
  future_.clear();
  node_ = present;
}

}  // namespace ide
