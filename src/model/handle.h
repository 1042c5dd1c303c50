#pragma once
// An opaque reference to an object of the model (a course, a file's metadata, a language element,
// an inspected value) that the windows may keep, copy, compare and hash, but not look into: they
// hand it back to the model's calls. It keeps its object alive while any copy exists.
#include <cstddef>
#include <functional>
#include <memory>

namespace model {

class Handle {
 public:
  Handle() = default;  // refers to nothing
  bool empty() const;
  explicit operator bool() const { return !empty(); }
  // The same object (EQ), not merely equal contents.
  friend bool operator==(const Handle& a, const Handle& b);
  std::size_t hash() const;

  struct Data;  // defined in model/internal/handle_value.h, for the model's own files

 private:
  friend struct HandleAccess;
  std::shared_ptr<const Data> data_;
};

}  // namespace model

template <>
struct std::hash<model::Handle> {
  std::size_t operator()(const model::Handle& h) const { return h.hash(); }
};
