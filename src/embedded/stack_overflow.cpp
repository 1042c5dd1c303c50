// Resuming after a C-stack overflow without losing the arguments of the call that overflowed.
//
// ECL 21.2 passes the arguments of a call from compiled code to a bytecoded function in the
// thread's multiple-values array (ECL_STACK_FRAME_VARARGS_BEGIN), and the interpreter checks the C
// stack before it has read them. The overflow's handlers are Lisp code, which overwrites that
// array, so after the CONTINUE restart the call went on with other objects as its arguments
// ("wrong number of arguments", wrong results). ECL calls ecl_cs_overflow through its procedure
// linkage table, so this definition in the program comes first: it keeps the values array across
// the condition and its handlers and hands back to ECL's own function for everything else.
#include <dlfcn.h>

#include <cstring>

#include "embedded/ecl_include.h"

extern "C" void ecl_cs_overflow(void) {
  using Overflow = void (*)();
  static const Overflow ecl_own = reinterpret_cast<Overflow>(dlsym(RTLD_NEXT, "ecl_cs_overflow"));
  const cl_env_ptr env = ecl_process_env();
  // On this stack the collector still sees the objects while the handlers run.
  cl_object values[ECL_MULTIPLE_VALUES_LIMIT];
  std::memcpy(values, env->values, sizeof values);
  const cl_index nvalues = env->nvalues;
  ecl_own();  // signals the overflow; returns when a handler chose CONTINUE
  std::memcpy(env->values, values, sizeof values);
  env->nvalues = nvalues;
}
