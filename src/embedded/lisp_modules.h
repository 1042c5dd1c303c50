#pragma once
// The program's compiled Lisp modules, in the order they are initialised at boot.
#include <vector>

union cl_lispunion;
typedef union cl_lispunion* cl_object;

namespace embedded {

struct LispModule {
  const char* name;
  void (*init)(cl_object);
};

// Defined in the generated file of the build (cmake/VxLisp.cmake).
const std::vector<LispModule>& program_lisp_modules();

}  // namespace embedded
