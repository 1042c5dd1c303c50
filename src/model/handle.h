#pragma once
// An object of the model that the windows hold without seeing it (a language element, an inspected
// value, a view of the inspector). The object stays alive while a handle refers to it; copies share
// it; two handles are equal when they hold the same object.
#include <memory>

namespace model {

class Handle {
 public:
  Handle() = default;
  bool empty() const { return !held_; }
  friend bool operator==(const Handle& a, const Handle& b);

  struct Held;  // defined with the embedding layer's handles, in handle_access.h

 private:
  friend struct HandleAccess;
  std::shared_ptr<const Held> held_;
};

}  // namespace model
