#pragma once
// State of the embedding layer shared by its own files.
#include "embedded/ecl_include.h"

namespace embedded::internal {

cl_object boundary_function();  // EMBEDDED::%BOUNDARY-CALL

// Saves the floating-point environment and leaves traps off afterwards: Lisp arithmetic switches
// traps on, and Qt's painting must never meet one.
class FloatingPointGuard {
 public:
  FloatingPointGuard();
  ~FloatingPointGuard();

 private:
  unsigned char saved_[64];
};

}  // namespace embedded::internal
