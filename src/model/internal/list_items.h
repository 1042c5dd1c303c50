#pragma once
// The elements of a Lisp list returned to the model's C++ side (nothing for a non-list); throws
// std::runtime_error when the list cannot be taken apart.
#include <stdexcept>
#include <vector>

#include "embedded/boundary.h"

namespace model {

inline std::vector<embedded::Value> list_items(const embedded::Value& list) {
  if (!list.is_cons()) return {};
  embedded::CallResult r = embedded::call("COMMON-LISP", "VALUES-LIST", {list});
  if (!r.ok()) throw std::runtime_error(r.message);
  return r.values;
}

}  // namespace model
