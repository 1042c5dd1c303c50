#pragma once
// The progress runner as C++ code on a worker sees it (the runner itself: progress.lisp).
#include "language/embedded/boundary.h"

namespace progress {

// CHECK-TERMINATION for C++ code on a progress worker (the mirror calls it at every directory):
// when an abort of the run was requested, throws RunAborted, which unwinds the C++ code and, once
// it reaches Lisp, ends the run through its abort restart. Does nothing elsewhere.
void check_termination();

class RunAborted : public embedded::LispCondition {
 public:
  RunAborted();
};

}  // namespace progress
