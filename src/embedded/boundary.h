#pragma once
// The one boundary between C++ and Lisp. No Lisp non-local exit crosses a C++ frame: every call
// into Lisp runs inside a Lisp wrapper that handles every condition and every abort, and every C++
// function offered to Lisp turns its exceptions into Lisp conditions.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/value.h"

namespace embedded {

struct CallResult {
  enum class Status { Ok, Error, Aborted };
  Status status = Status::Ok;
  std::vector<Value> values;   // all values returned, when Ok
  Value condition;             // the serious condition, when Error
  std::string condition_type;  // its class name, package-qualified ("COMMON-LISP:TYPE-ERROR")
  std::string message;         // its report text, when Error

  bool ok() const { return status == Status::Ok; }
  Value value() const { return values.empty() ? Value() : values.front(); }
};

// Calls a function object or a symbol naming one.
CallResult call(const Value& function, const std::vector<Value>& args = {});
CallResult call(std::string_view package, std::string_view name, const std::vector<Value>& args = {});

// Reads one form from the text (with *READ-EVAL* off) in the package and evaluates it.
CallResult eval_text(std::string_view text, std::string_view package = "CL-USER");

// Like call(), but throws LispError when the call did not return normally.
Value call_or_throw(std::string_view package, std::string_view name, const std::vector<Value>& args = {});

class LispError : public std::runtime_error {
 public:
  explicit LispError(const CallResult& result);
  const std::string& condition_type() const { return condition_type_; }
  bool aborted() const { return aborted_; }

 private:
  std::string condition_type_;
  bool aborted_;
};

// A C++ exception that crosses into Lisp as a condition of the named class, made with
// MAKE-CONDITION from the given initargs; other exceptions become EMBEDDED:HOST-ERROR.
class LispCondition : public std::runtime_error {
 public:
  LispCondition(std::string package, std::string class_name, std::vector<Value> initargs,
                const std::string& what);
  const std::string package;
  const std::string class_name;
  const std::vector<Value> initargs;
};

// How many boundary calls are active on the calling thread (0 on a thread unknown to Lisp).
int boundary_depth();
// Whether the calling thread is known to the Lisp system (only such threads may call into it).
bool thread_is_lisp();

// How many C++ functions offered to Lisp are running on the calling thread, the caller included
// when it is one.
int host_call_depth();

// Offers a C++ function to Lisp under PACKAGE::NAME.
using HostFunction = std::function<Value(const std::vector<Value>& args)>;
void define_function(std::string_view package, std::string_view name, HostFunction function);

// What a host function accepts: how many arguments and the types of the first ones. The call is
// checked before the function runs, and one that does not fit fails with a message naming the
// function ("%HOST-SCAN-INTERVALS takes 3 arguments, not 2. ", "Argument 1 of
// %PREFERENCE-DEFAULT-TEXT is not a string: 5. ").
enum class ArgType { Any, String, Integer };
struct HostArgs {
  std::size_t min = 0;
  std::size_t max = 0;
  std::vector<ArgType> types = {};  // of the first arguments; the others may be anything
};
void check_host_arguments(std::string_view name, const HostArgs& accepted, const std::vector<Value>& args);
// DEFINE-FUNCTION with the arguments checked.
void define_function(std::string_view package, std::string_view name, HostArgs accepted, HostFunction function);

// One row of a registration table: a floor offers its host functions as one table.
struct HostFunctionEntry {
  const char* name;
  HostArgs accepted;
  HostFunction function;
};
void define_functions(std::string_view package, const std::vector<HostFunctionEntry>& table);

}  // namespace embedded
