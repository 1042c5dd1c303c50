#pragma once
// A Lisp object held by C++: the collector does not scan the C++ heap, so every held object is
// entered in a Lisp-side table for as long as a Value refers to it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

union cl_lispunion;
typedef union cl_lispunion* cl_object;

namespace embedded {

class Value {
 public:
  Value();  // NIL
  explicit Value(cl_object object);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  cl_object object() const { return object_; }
  bool is_nil() const;
  bool is_string() const;
  bool is_integer() const;
  bool is_symbol() const;
  bool is_cons() const;

  // Conversions; they throw std::invalid_argument on the wrong type.
  std::string to_utf8() const;  // of a string or a symbol's name
  long long to_integer() const;
  std::string print() const;  // as PRIN1 writes it; never throws for printable objects
  // Element i of a list read in place, without holding it (a missing element reads as NIL):
  // its text when it is a string (else empty), whether it is non-NIL, its integer (else `otherwise`).
  std::string string_at(std::size_t i) const;
  bool true_at(std::size_t i) const;
  long long integer_at(std::size_t i, long long otherwise = 0) const;
  std::size_t length() const;  // of a list; 0 for anything else
  Value item(std::size_t i) const;  // element i of a list, held

 private:
  void hold();
  void release();
  cl_object object_;
  std::uint64_t id_ = 0;
};

Value nil();
Value t();
Value make_string(std::string_view utf8);
Value make_integer(long long n);
Value make_bool(bool b);
Value make_list(const std::vector<Value>& items);
// The elements of a proper list (a dotted tail is left out); none for an atom.
std::vector<Value> list_elements(const Value& list);
// Finds (interning) the symbol NAME in the package; the package must exist.
Value symbol(std::string_view package, std::string_view name);
Value keyword(std::string_view name);

}  // namespace embedded
