#include "embedded/runtime.h"

#include <fenv.h>
#include <pthread.h>

#include <cstring>
#include <mutex>
#include <string>

#include "embedded/boundary.h"
#include "embedded/runtime_internal.h"
#include "embedded/value.h"

namespace embedded {
namespace {

bool booted = false;
cl_object boundary = ECL_NIL;

// Initialises one compiled module; a Lisp error while loading it is caught here.
bool init_module(void (*init)(cl_object)) {
  bool ok = false;
  const cl_env_ptr env = ecl_process_env();
  ECL_CATCH_ALL_BEGIN(env) {
    ecl_init_module(NULL, init);
    ok = true;
  }
  ECL_CATCH_ALL_IF_CAUGHT {
    ok = false;
  }
  ECL_CATCH_ALL_END;
  return ok;
}

cl_object symbol_value_of(const char* package, const char* name) {
  return ecl_symbol_value(ecl_make_symbol(name, package));
}

// The stack size new threads get by default, as it was before the program changed anything.
std::size_t default_thread_stack() {
  static const std::size_t bytes = [] {
    pthread_attr_t attr;
    std::size_t size = 8u * 1024u * 1024u;
    if (pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    return size;
  }();
  return bytes;
}

std::mutex stack_mutex;

}  // namespace

void reserve_worker_stacks(bool on) {
  std::lock_guard<std::mutex> lock(stack_mutex);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, on ? kWorkerStackBytes : default_thread_stack());
  pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
}

namespace internal {

cl_object boundary_function() { return boundary; }

FloatingPointGuard::FloatingPointGuard() {
  static_assert(sizeof(fenv_t) <= sizeof(saved_));
  fegetenv(reinterpret_cast<fenv_t*>(saved_));
}
FloatingPointGuard::~FloatingPointGuard() {
  fesetenv(reinterpret_cast<fenv_t*>(saved_));
  fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace internal

BootResult boot(int argc, char** argv, const std::vector<LispModule>& modules) {
  if (booted) return {true, {}};
  // The threads of the system keep their default stack; workers get theirs when created.
  default_thread_stack();

  // Qt owns SIGINT and SIGPIPE; no extra signal thread. Keep SIGSEGV/SIGBUS/SIGFPE handling.
  ecl_set_option(ECL_OPT_TRAP_SIGINT, 0);
  ecl_set_option(ECL_OPT_TRAP_SIGPIPE, 0);
  ecl_set_option(ECL_OPT_SIGNAL_HANDLING_THREAD, 0);
  // Deep nesting of blocks and handlers must overflow the C stack first, which is recoverable.
  ecl_set_option(ECL_OPT_FRAME_STACK_SIZE, 1 << 16);
  ecl_set_option(ECL_OPT_BIND_STACK_SIZE, 1 << 18);

  static char default_name[] = "varnix";
  static char* default_argv[] = {default_name, nullptr};
  if (argc <= 0 || argv == nullptr) {
    argc = 1;
    argv = default_argv;
  }
  if (!cl_boot(argc, argv)) return {false, "The embedded Lisp system could not start."};
  fedisableexcept(FE_ALL_EXCEPT);

  ecl_register_root(&boundary);
  for (const LispModule& module : modules) {
    internal::FloatingPointGuard guard;
    if (!init_module(module.init)) {
      return {false, std::string("The program's Lisp module \"") + module.name + "\" failed to load."};
    }
  }
  if (Null(ecl_find_package("EMBEDDED"))) return {false, "The program's Lisp modules are missing."};
  // Loading compiled modules leaves *PACKAGE* at the last file's package.
  cl_set(ecl_make_symbol("*PACKAGE*", "COMMON-LISP"), ecl_find_package("COMMON-LISP-USER"));
  boundary = ecl_fdefinition(ecl_make_symbol("%BOUNDARY-CALL", "EMBEDDED"));
  booted = true;
  define_function("EMBEDDED", "%RESERVE-WORKER-STACKS", [](const std::vector<Value>& a) {
    reserve_worker_stacks(!a.at(0).is_nil());
    return nil();
  });
  return {true, {}};
}

bool is_booted() { return booted; }

}  // namespace embedded
