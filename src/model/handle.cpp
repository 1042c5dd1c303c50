#include "model/handle.h"

#include "model/internal/handle_value.h"

namespace model {

bool Handle::empty() const { return !data_ || data_->value.is_nil(); }

bool operator==(const Handle& a, const Handle& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  return a.data_->value.object() == b.data_->value.object();
}

// The collector does not move objects, so the address identifies the object for its lifetime.
std::size_t Handle::hash() const {
  return empty() ? 0 : std::hash<const void*>()(static_cast<const void*>(data_->value.object()));
}

Handle HandleAccess::make(embedded::Value value) {
  Handle h;
  if (!value.is_nil()) h.data_ = std::make_shared<const Handle::Data>(Handle::Data{std::move(value)});
  return h;
}

embedded::Value HandleAccess::value(const Handle& handle) {
  return handle.data_ ? handle.data_->value : embedded::Value();
}

}  // namespace model
