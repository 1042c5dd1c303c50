/*
 * Passes a call on to the embedded Lisp and logs an Error status to stderr. The result is returned
 * either way, so callers still have to check it.
 */
#include "model/internal/lisp_call.h"

#include <cstdio>
#include <string>

namespace model {

embedded::CallResult call_lisp(std::string_view package, std::string_view name,
                               const std::vector<embedded::Value>& args) {
  embedded::CallResult r = embedded::call(package, name, args);
  if (r.status == embedded::CallResult::Status::Error)
    std::fprintf(stderr, "varnix: %.*s:%.*s failed (%s): %s\n", static_cast<int>(package.size()), package.data(),
                 static_cast<int>(name.size()), name.data(), r.condition_type.c_str(), r.message.c_str());
  return r;
}

}  // namespace model
