#include "model/handle.h"

#include "model/handle_access.h"

namespace model {

bool operator==(const Handle& a, const Handle& b) {
  if (a.held_ == b.held_) return true;
  if (!a.held_ || !b.held_) return false;
  return a.held_->value.object() == b.held_->value.object();
}

}  // namespace model
