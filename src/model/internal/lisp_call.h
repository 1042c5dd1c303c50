#pragma once
// The one way the facade's C++ calls its Lisp (model/facade.lisp exports every name it may call).
// A call that ends with an error answers the failed result, which the caller turns into its empty
// value; the error is written to standard error first, naming the function, so that no failure
// disappears without a trace. An abort (the user's Abort) is no error and is not written.
#include <string_view>
#include <vector>

#include "embedded/boundary.h"

namespace model {

embedded::CallResult call_lisp(std::string_view package, std::string_view name,
                               const std::vector<embedded::Value>& args = {});

// A function of package MODEL.
inline embedded::CallResult call_lisp(std::string_view name, const std::vector<embedded::Value>& args = {}) {
  return call_lisp("MODEL", name, args);
}

}  // namespace model
