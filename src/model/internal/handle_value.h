#pragma once
// The Lisp object behind a model::Handle. Only the model's own files include this; the windows
// (ide/, app/) never do.
#include "embedded/value.h"
#include "model/handle.h"

namespace model {

struct Handle::Data {
  embedded::Value value;
};

struct HandleAccess {
  static Handle make(embedded::Value value);
  static embedded::Value value(const Handle& handle);  // NIL for an empty handle
};

inline Handle make_handle(embedded::Value value) { return HandleAccess::make(std::move(value)); }
inline embedded::Value handle_value(const Handle& handle) { return HandleAccess::value(handle); }

}  // namespace model
