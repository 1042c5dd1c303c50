#include "embedded/value.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "embedded/boundary.h"
#include "embedded/ecl_include.h"
#include "embedded/runtime.h"
#include "embedded/runtime_internal.h"
#include "embedded/strings.h"

namespace embedded {
namespace {

std::atomic<std::uint64_t> next_handle{1};
std::mutex table_mutex;  // the table is shared by every thread that holds Lisp objects

bool needs_holding(cl_object o) {
  return o != nullptr && !ECL_IMMEDIATE(o) && o != ECL_NIL && o != ECL_T;
}

}  // namespace

Value::Value() : object_(ECL_NIL) {}
Value::Value(cl_object object) : object_(object ? object : ECL_NIL) { hold(); }
Value::Value(const Value& other) : object_(other.object_) { hold(); }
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

void Value::hold() {
  if (!needs_holding(object_)) return;
  id_ = next_handle.fetch_add(1);
  std::lock_guard<std::mutex> lock(table_mutex);
  ecl_sethash(ecl_make_fixnum(id_), internal::handle_table(), object_);
}

void Value::release() {
  if (id_ == 0) return;
  if (is_booted()) {
    std::lock_guard<std::mutex> lock(table_mutex);
    ecl_remhash(ecl_make_fixnum(id_), internal::handle_table());
  }
  id_ = 0;
}

bool Value::is_nil() const { return Null(object_); }
bool Value::is_string() const { return ecl_stringp(object_); }
bool Value::is_integer() const {
  return ECL_FIXNUMP(object_) || (!ECL_IMMEDIATE(object_) && object_->d.t == t_bignum);
}
bool Value::is_symbol() const { return ECL_SYMBOLP(object_); }
bool Value::is_cons() const { return ECL_CONSP(object_); }

std::string Value::to_utf8() const { return lisp_to_utf8(object_); }

long long Value::to_integer() const {
  if (ECL_FIXNUMP(object_)) return ecl_fixnum(object_);
  throw std::invalid_argument("not a fixnum: " + print());
}

std::string Value::print() const {
  CallResult r = call("COMMON-LISP", "PRIN1-TO-STRING", {*this});
  return r.ok() ? r.value().to_utf8() : "#<unprintable object>";
}

namespace {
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
  return ECL_FIXNUMP(o) ? ecl_fixnum(o) : otherwise;
}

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
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = ecl_cons(it->object(), list);
  return Value(list);
}

std::vector<Value> list_elements(const Value& list) {
  std::vector<Value> items;
  for (cl_object l = list.object(); ECL_CONSP(l); l = ECL_CONS_CDR(l)) items.emplace_back(ECL_CONS_CAR(l));
  return items;
}

Value symbol(std::string_view package, std::string_view name) {
  cl_object pkg = ecl_find_package_nolock(utf8_to_lisp(package));
  if (Null(pkg)) throw std::invalid_argument("no package named " + std::string(package));
  int flag = 0;
  return Value(ecl_intern(utf8_to_lisp(name), pkg, &flag));
}

Value keyword(std::string_view name) { return symbol("KEYWORD", name); }

}  // namespace embedded
