#pragma once
// The model's side of a Handle: the Lisp object behind it. Only the facade's sources include this.
#include "embedded/value.h"
#include "model/handle.h"

namespace model {

struct Handle::Held {
  embedded::Value value;
};

struct HandleAccess {
  static Handle make(const embedded::Value& value) {
    Handle h;
    h.held_ = std::make_shared<const Handle::Held>(Handle::Held{value});
    return h;
  }
  static embedded::Value value(const Handle& handle) { return handle.held_ ? handle.held_->value : embedded::Value(); }
};

}  // namespace model
