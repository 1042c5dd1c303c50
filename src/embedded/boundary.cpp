/*
 * Carries calls between C++ and Lisp in both directions. Going out, call() packs the arguments
 * into a list, raw_call() hands it to the Lisp wrapper, and the tagged list that comes back is
 * sorted into a CallResult. Coming in, define_function() appends the C++ function to a shared
 * table and binds the Lisp name to a closure carrying its index. host_trampoline() receives such a
 * call, invoke_host() runs the function and returns plain pointers, and only then is an error
 * signalled in Lisp.
 */
#include "embedded/boundary.h"

#include <fenv.h>

#include <deque>
#include <mutex>

#include "embedded/ecl_include.h"
#include "embedded/runtime.h"
#include "embedded/runtime_internal.h"
#include "embedded/strings.h"

namespace embedded {
namespace {

// Only plain C data lives in this frame: a Lisp unwind that escapes the wrapper lands here.
cl_object raw_call(cl_object function, cl_object arguments, bool* escaped) {
  cl_object outcome = ECL_NIL;
  const cl_env_ptr env = ecl_process_env();
  *escaped = false;
  ECL_CATCH_ALL_BEGIN(env) {
    // The count includes the function itself: the wrapper gets two arguments, the function to call
    // and the whole argument list as one object.
    outcome = cl_funcall(3, internal::boundary_function(), function, arguments);
  }
  ECL_CATCH_ALL_IF_CAUGHT {
    *escaped = true;
  }
  ECL_CATCH_ALL_END;
  return outcome;
}

// Takes the package first, the reverse of ecl_make_symbol().
cl_object symbol_named(const char* package, const char* name) { return ecl_make_symbol(name, package); }

}  // namespace

CallResult call(const Value& function, const std::vector<Value>& args) {
  // Misuse by the caller throws here, before a Lisp object is made; what goes wrong inside Lisp is
  // reported in the CallResult instead.
  if (!is_booted()) throw std::logic_error("the embedded Lisp system is not booted");
  if (ecl_process_env_unsafe() == nullptr) throw std::logic_error("a thread unknown to Lisp called into it");
  // Declared before the Values so that it is destroyed after them and the floating-point
  // environment is restored last.
  internal::FloatingPointGuard guard;
  Value arguments = make_list(args);
  bool escaped = false;
  // The Value enters the returned list in the slot table, which keeps its elements alive while
  // they are taken apart below.
  Value outcome(raw_call(function.object(), arguments.object(), &escaped));
  CallResult result;
  if (escaped) {
    result.status = CallResult::Status::Aborted;
    result.message = "The Lisp call was abandoned.";
    return result;
  }
  // The wrapper's list starts with a tag: (:OK 1 2) gives the values 1 and 2, a bare (:OK) gives
  // none, and an error reads (:ERROR condition text type).
  cl_object o = outcome.object();
  cl_object tag = ecl_car(o);
  // Keywords are interned, so comparing pointers is enough.
  if (tag == symbol_named("KEYWORD", "OK")) {
    for (cl_object rest = ecl_cdr(o); !Null(rest); rest = ecl_cdr(rest)) result.values.emplace_back(ecl_car(rest));
  } else if (tag == symbol_named("KEYWORD", "ERROR")) {
    result.status = CallResult::Status::Error;
    result.condition = Value(ecl_car(ecl_cdr(o)));
    result.message = lisp_to_utf8(ecl_car(ecl_cddr(o)));
    result.condition_type = lisp_to_utf8(ecl_car(ecl_cdddr(o)));
  } else {
    // Every other tag counts as an abort.
    result.status = CallResult::Status::Aborted;
    result.message = "Aborted.";
  }
  return result;
}

// A package that does not exist throws std::invalid_argument from symbol() and yields no
// CallResult.
CallResult call(std::string_view package, std::string_view name, const std::vector<Value>& args) {
  return call(symbol(package, name), args);
}

CallResult eval_text(std::string_view text, std::string_view package) {
  return call("EMBEDDED", "%EVAL-TEXT", {make_string(text), make_string(package)});
}

// Only the first value is handed back, NIL when there was none.
Value call_or_throw(std::string_view package, std::string_view name, const std::vector<Value>& args) {
  CallResult r = call(package, name, args);
  if (!r.ok()) throw LispError(r);
  return r.value();
}

// Copies text and a flag but not the condition object, so the exception holds no slot in the
// table.
LispError::LispError(const CallResult& result)
    : std::runtime_error(result.message),
      condition_type_(result.condition_type),
      aborted_(result.status == CallResult::Status::Aborted) {}

LispCondition::LispCondition(std::string package_, std::string class_name_, std::vector<Value> initargs_,
                             const std::string& what)
    : std::runtime_error(what),
      package(std::move(package_)),
      class_name(std::move(class_name_)),
      initargs(std::move(initargs_)) {}

// The order matters: the thread's environment is asked for only once the system is booted.
bool thread_is_lisp() { return is_booted() && ecl_process_env_unsafe() != nullptr; }

int boundary_depth() {
  if (!thread_is_lisp()) return 0;
  cl_object depth = ecl_symbol_value(symbol_named("EMBEDDED", "*BOUNDARY-DEPTH*"));
  return ECL_FIXNUMP(depth) ? static_cast<int>(ecl_fixnum(depth)) : 0;
}

// ---- C++ functions offered to Lisp ----

namespace {

// Held only to append or look up an entry, not while a host function runs, so that function may
// itself define others or call Lisp.
std::mutex host_mutex;
std::deque<HostFunction> host_functions;  // deque: references stay valid as it grows

// Raw pointers without destructors, so a Lisp error may leave the trampoline's frame while it
// still holds one.
struct HostOutcome {
  cl_object value;
  cl_object error_text;   // non-NIL when the function threw
  cl_object condition;    // a LispCondition's (package class initargs), or NIL
};

// Counts nesting per thread: a host function that calls Lisp, which calls another host function,
// makes it 2.
thread_local int host_depth = 0;

// All C++ objects live and die in this frame, before any Lisp error is signalled.
__attribute__((noinline)) HostOutcome invoke_host(cl_fixnum index, cl_narg narg, cl_object* argv) {
  HostOutcome out{ECL_NIL, ECL_NIL, ECL_NIL};
  struct DepthGuard {
    DepthGuard() { ++host_depth; }
    ~DepthGuard() { --host_depth; }
  } depth_guard;
  // C++ code (Qt painting in a nested event loop above all) runs with floating-point traps off;
  // Lisp's own environment comes back on return.
  struct FloatingPointTrapsOff {
    int enabled = fegetexcept();  // reading the mask is cheap; most calls find the traps off
    FloatingPointTrapsOff() {
      if (enabled) fedisableexcept(enabled);
    }
    ~FloatingPointTrapsOff() {
      if (enabled) {
        feclearexcept(FE_ALL_EXCEPT);  // a flag the C++ code raised must not trap in Lisp later
        feenableexcept(enabled);
      }
    }
  } traps_off;
  try {
    const HostFunction* function;
    {
      std::lock_guard<std::mutex> lock(host_mutex);
      // The pointer is used after the lock is gone, which relies on entries never being removed.
      // An index outside the table throws and ends up as an error text.
      function = &host_functions.at(static_cast<std::size_t>(index));
    }
    std::vector<Value> args;
    args.reserve(narg);
    for (cl_narg i = 0; i < narg; ++i) args.emplace_back(argv[i]);
    Value v = (*function)(args);
    // Once v is destroyed, the object is reachable from here only through the C stack, which the
    // collector scans.
    out.value = v.object();
  } catch (const LispCondition& c) {
    // This handler must come before the one for std::exception, which would match too and keep
    // only the text.
    out.error_text = utf8_to_lisp(c.what());
    // Built from the back: (package), then (class package), then (initargs class package).
    out.condition = ecl_list1(utf8_to_lisp(c.package));
    out.condition = ecl_cons(utf8_to_lisp(c.class_name), out.condition);
    out.condition = ecl_cons(make_list(c.initargs).object(), out.condition);
  } catch (const std::exception& e) {
    out.error_text = utf8_to_lisp(e.what());
  } catch (...) {
    // Whatever else was thrown must stop here too, since no C++ exception may unwind through Lisp
    // frames.
    out.error_text = utf8_to_lisp("An unknown C++ error occurred.");
  }
  return out;
}

cl_object host_trampoline(cl_narg narg, ...) {
  const cl_env_ptr env = ecl_process_env();
  // One C function serves all host functions; the closure's environment is the fixnum index that
  // define_function() stored.
  cl_fixnum index = ecl_fixnum(env->function->cclosure.env);
  cl_object argv[64];
  // Checked before the copy: 64 arguments just fill argv, 65 signal an error.
  if (narg > 64) FEerror("Too many arguments to a host function.", 0);
  ecl_va_list args;
  ecl_va_start(args, narg, narg, 0);
  for (cl_narg i = 0; i < narg; ++i) argv[i] = ecl_va_arg(args);
  ecl_va_end(args);
  HostOutcome out = invoke_host(index, narg, argv);
  // Tested before the plain error because a LispCondition sets both fields.
  if (!Null(out.condition)) {
    // (initargs class package) was consed in reverse above.
    cl_object initargs = ecl_car(out.condition);
    cl_object class_name = ecl_cadr(out.condition);
    cl_object package = ecl_caddr(out.condition);
    cl_funcall(5, ecl_make_symbol("%SIGNAL-HOST-CONDITION", "EMBEDDED"), package, class_name, initargs,
               out.error_text);
  }
  if (!Null(out.error_text)) cl_funcall(2, ecl_make_symbol("%SIGNAL-HOST-ERROR", "EMBEDDED"), out.error_text);
  // Lisp gets exactly one value from a host function.
  ecl_return1(env, out.value);
}

}  // namespace

int host_call_depth() { return host_depth; }

void define_function(std::string_view package, std::string_view name, HostFunction function) {
  cl_fixnum index;
  {
    // Defining a name again appends a new entry and leaves the old one, so a call still running
    // the old function is not disturbed.
    std::lock_guard<std::mutex> lock(host_mutex);
    host_functions.push_back(std::move(function));
    index = static_cast<cl_fixnum>(host_functions.size() - 1);
  }
  Value sym = symbol(package, name);
  cl_object closure = ecl_make_cclosure_va(reinterpret_cast<cl_objectfn>(host_trampoline),
                                           ecl_make_fixnum(index), ECL_NIL, 0);
  // Bound last, when the table entry already exists, so Lisp cannot call the name too early.
  si_fset(2, sym.object(), closure);
}

namespace {

bool fits(ArgType type, const Value& value) {
  switch (type) {
    case ArgType::String: return value.is_string();
    // Bignums pass as well, though Value::to_integer() refuses them.
    case ArgType::Integer: return value.is_integer();
    case ArgType::Any: break;
  }
  return true;
}

// Any fits everything and so never reaches a message; two texts are enough.
const char* type_text(ArgType type) { return type == ArgType::String ? "a string" : "an integer"; }

// A minimum of 1 and maximum of 3 read "1 to 3"; equal bounds of 2 read "2".
std::string count_text(const HostArgs& accepted) {
  if (accepted.min == accepted.max) return std::to_string(accepted.min);
  return std::to_string(accepted.min) + " to " + std::to_string(accepted.max);
}

}  // namespace

void check_host_arguments(std::string_view name, const HostArgs& accepted, const std::vector<Value>& args) {
  if (args.size() < accepted.min || args.size() > accepted.max)
    throw std::invalid_argument(std::string(name) + " takes " + count_text(accepted) +
                                (accepted.max == 1 && accepted.min == 1 ? " argument" : " arguments") + ", not " +
                                std::to_string(args.size()) + ". ");
  // Stops at the shorter of the two lists: optional arguments may be missing, and arguments beyond
  // the listed types go unchecked.
  for (std::size_t i = 0; i < accepted.types.size() && i < args.size(); ++i)
    if (!fits(accepted.types[i], args[i]))
      throw std::invalid_argument("Argument " + std::to_string(i + 1) + " of " + std::string(name) + " is not " +
                                  type_text(accepted.types[i]) + ": " + args[i].print() + ". ");
}

void define_function(std::string_view package, std::string_view name, HostArgs accepted, HostFunction function) {
  // The closure owns a copy of the name, since the characters behind the string_view need not
  // outlive this call.
  define_function(package, name,
                  [name = std::string(name), accepted = std::move(accepted),
                   function = std::move(function)](const std::vector<Value>& args) {
                    // What this throws is caught in invoke_host() and signalled in Lisp, and the
                    // function does not run.
                    check_host_arguments(name, accepted, args);
                    return function(args);
                  });
}

void define_functions(std::string_view package, const std::vector<HostFunctionEntry>& table) {
  for (const HostFunctionEntry& entry : table) define_function(package, entry.name, entry.accepted, entry.function);
}

}  // namespace embedded
