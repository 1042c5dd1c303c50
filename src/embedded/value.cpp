/*
 * Keeps Lisp objects alive while C++ refers to them, and reads and builds such objects. A Value
 * whose object the collector could reclaim owns one slot of a shared vector: a copy takes another
 * slot, a move hands its slot over, and the destructor frees it. The list readers walk the conses
 * directly, whereas print() goes through call() into Lisp.
 */
#include "embedded/value.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "embedded/boundary.h"
#include "embedded/ecl_include.h"
#include "embedded/runtime.h"
#include "embedded/runtime_internal.h"
#include "embedded/strings.h"

namespace embedded {
namespace {

// The objects C++ holds, in the slots of one Lisp vector that the collector sees (it does not scan
// the C++ heap); a value's id is its slot + 1. Freed slots are reused, so holding and releasing
// stay constant-time however many values come and go (a hash table keyed by ever-growing ids
// slowed down with every removal).
std::mutex table_mutex;  // the slots are shared by every thread that holds Lisp objects
cl_object slots = ECL_NIL;
std::vector<std::uint64_t> free_slots;
// The lowest slot never handed out; it equals the capacity when the vector is full.
std::uint64_t fresh_slot = 0;

// The caller must hold table_mutex. Freed slots go first, and the vector grows only when none is
// left.
std::uint64_t take_slot() {
  if (!free_slots.empty()) {
    const std::uint64_t slot = free_slots.back();
    free_slots.pop_back();
    return slot;
  }
  const std::uint64_t capacity = Null(slots) ? 0 : slots->vector.dim;
  if (fresh_slot == capacity) {
    // Registered once, with the first vector; the collector then follows the variable to each
    // later one.
    if (Null(slots)) ecl_register_root(&slots);
    // The capacity runs 1024, 2048, 4096 and so on.
    const std::uint64_t grown = std::max<std::uint64_t>(1024, capacity * 2);
    cl_object bigger = ecl_alloc_simple_vector(grown, ecl_aet_object);
    // Objects keep their slot numbers, so the ids in existing Values remain valid.
    for (std::uint64_t i = 0; i < grown; ++i) bigger->vector.self.t[i] = i < capacity ? slots->vector.self.t[i] : ECL_NIL;
    slots = bigger;
  }
  return fresh_slot++;
}

// Fixnums and characters are encoded in the pointer itself, and NIL and T are never collected, so
// these need no slot and no lock.
bool needs_holding(cl_object o) {
  return o != nullptr && !ECL_IMMEDIATE(o) && o != ECL_NIL && o != ECL_T;
}

}  // namespace

Value::Value() : object_(ECL_NIL) {}
// A null pointer becomes NIL, so object_ is never null.
Value::Value(cl_object object) : object_(object ? object : ECL_NIL) { hold(); }
Value::Value(const Value& other) : object_(other.object_) { hold(); }
// The slot changes owner without the lock, and the source is left as NIL with id 0, so its
// destructor frees nothing.
Value::Value(Value&& other) noexcept : object_(other.object_), id_(other.id_) {
  other.object_ = ECL_NIL;
  other.id_ = 0;
}
Value& Value::operator=(const Value& other) {
  if (this != &other) {
    release();
    object_ = other.object_;
    hold();
  }
  return *this;
}
Value& Value::operator=(Value&& other) noexcept {
  // Without this test, moving a Value onto itself would release its slot and leave it NIL.
  if (this != &other) {
    release();
    object_ = other.object_;
    id_ = other.id_;
    other.object_ = ECL_NIL;
    other.id_ = 0;
  }
  return *this;
}
Value::~Value() { release(); }

// Expects id_ to be 0, as a slot already owned would be forgotten.
void Value::hold() {
  if (!needs_holding(object_)) return;
  std::lock_guard<std::mutex> lock(table_mutex);
  const std::uint64_t slot = take_slot();
  slots->vector.self.t[slot] = object_;
  // Slot 0 becomes id 1, which leaves 0 to mean that no slot is owned.
  id_ = slot + 1;
}

void Value::release() {
  if (id_ == 0) return;
  if (is_booted()) {
    std::lock_guard<std::mutex> lock(table_mutex);
    // Clearing the slot lets the collector reclaim the object even if the slot is not reused soon.
    slots->vector.self.t[id_ - 1] = ECL_NIL;
    free_slots.push_back(id_ - 1);
  }
  id_ = 0;
}

bool Value::is_nil() const { return Null(object_); }
bool Value::is_string() const { return ecl_stringp(object_); }
bool Value::is_integer() const {
  // The immediate test has to come first, since an immediate is no pointer whose type field could
  // be read.
  return ECL_FIXNUMP(object_) || (!ECL_IMMEDIATE(object_) && object_->d.t == t_bignum);
}
bool Value::is_symbol() const { return ECL_SYMBOLP(object_); }
bool Value::is_cons() const { return ECL_CONSP(object_); }

std::string Value::to_utf8() const { return lisp_to_utf8(object_); }

// Only fixnums convert; a bignum throws although is_integer() accepts it.
long long Value::to_integer() const {
  if (ECL_FIXNUMP(object_)) return ecl_fixnum(object_);
  throw std::invalid_argument("not a fixnum: " + print());
}

std::string Value::print() const {
  CallResult r = call("COMMON-LISP", "PRIN1-TO-STRING", {*this});
  // A failed call yields a fixed text, so print() can be used inside error messages.
  return r.ok() ? r.value().to_utf8() : "#<unprintable object>";
}

namespace {
// For (A B), index 1 steps once and returns B; index 2 runs off the end and returns NIL.
cl_object nth_of(cl_object list, std::size_t i) {
  for (; ECL_CONSP(list); list = ECL_CONS_CDR(list), --i)
    if (i == 0) return ECL_CONS_CAR(list);
  return ECL_NIL;
}
}  // namespace

std::string Value::string_at(std::size_t i) const {
  cl_object o = nth_of(object_, i);
  return ecl_stringp(o) ? lisp_to_utf8(o) : std::string();
}

Value Value::item(std::size_t i) const { return Value(nth_of(object_, i)); }

bool Value::true_at(std::size_t i) const { return !Null(nth_of(object_, i)); }

long long Value::integer_at(std::size_t i, long long otherwise) const {
  cl_object o = nth_of(object_, i);
  // A missing element reads as NIL, which is no fixnum, so it gives the fallback too, as does a
  // bignum.
  return ECL_FIXNUMP(o) ? ecl_fixnum(o) : otherwise;
}

// Counts conses, so (1 2 . 3) has length 2.
std::size_t Value::length() const {
  std::size_t n = 0;
  for (cl_object l = object_; ECL_CONSP(l); l = ECL_CONS_CDR(l)) ++n;
  return n;
}

Value nil() { return Value(); }
Value t() { return Value(ECL_T); }
Value make_string(std::string_view utf8) { return Value(utf8_to_lisp(utf8)); }
Value make_integer(long long n) { return Value(ecl_make_int64_t(n)); }
Value make_bool(bool b) { return Value(b ? ECL_T : ECL_NIL); }

Value make_list(const std::vector<Value>& items) {
  cl_object list = ECL_NIL;
  // Consing from the last item keeps the order: A and B become (B), then (A B).
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = ecl_cons(it->object(), list);
  return Value(list);
}

std::vector<Value> list_elements(const Value& list) {
  std::vector<Value> items;
  // Each element gets its own hold and so outlives the list.
  for (cl_object l = list.object(); ECL_CONSP(l); l = ECL_CONS_CDR(l)) items.emplace_back(ECL_CONS_CAR(l));
  return items;
}

// The name is taken exactly as written, without upcasing, so "foo" and "FOO" are different
// symbols.
Value symbol(std::string_view package, std::string_view name) {
  cl_object pkg = ecl_find_package_nolock(utf8_to_lisp(package));
  if (Null(pkg)) throw std::invalid_argument("no package named " + std::string(package));
  int flag = 0;
  // ECL reports through flag whether the symbol already existed; that makes no difference here.
  return Value(ecl_intern(utf8_to_lisp(name), pkg, &flag));
}

Value keyword(std::string_view name) { return symbol("KEYWORD", name); }

}  // namespace embedded
