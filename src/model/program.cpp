/*
 * Passes the front ends' start-up steps to the embedded Lisp system and turns what comes back into
 * plain C++ results. boot_program has to succeed first, because the other functions all go through
 * call_lisp. run_with_progress and make_startup_course report failure in a StepResult, while
 * reset_course_plists throws.
 */
#include "model/program.h"

#include <stdexcept>

#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

// A call that neither aborted nor failed gives the default StepResult, which is Completed with no
// message.
StepResult step_result(const embedded::CallResult& r) {
  if (r.status == embedded::CallResult::Status::Aborted) return {StepResult::Status::Aborted, "aborted"};
  if (r.status == embedded::CallResult::Status::Error) return {StepResult::Status::Failed, r.message};
  return {};
}

}  // namespace

ProgramBoot boot_program(int argc, char** argv) {
  const embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  return {boot.ok, boot.error};
}

StepResult run_with_progress(const std::string& message, const std::string& function) {
  const embedded::Value options = embedded::make_list(
      {embedded::keyword("MESSAGE"), embedded::make_string(message), embedded::keyword("HANDLER-HOOK"),
       embedded::symbol("UTILS", "LOG-ERROR-TO-FILE")});
  return step_result(call_lisp("PROGRESS", "CALL-WITH-PROGRESS", {options, embedded::symbol("MODEL", function)}));
}

void reset_course_plists() {
  const embedded::CallResult r = call_lisp("MODEL", "RESET-COURSE-PLISTS");
  if (!r.ok()) throw embedded::LispError(r);
}

StepResult make_startup_course(std::optional<std::string>& first_file) {
  const embedded::CallResult r = call_lisp("MODEL", "MAKE-NEW-COURSE");
  // The file is the second Lisp value; first_file stays untouched when that is absent or NIL, or
  // when NAMESTRING fails, and the step can still be Completed.
  if (r.ok() && r.values.size() > 1 && !r.values[1].is_nil()) {
    const embedded::CallResult name = call_lisp("COMMON-LISP", "NAMESTRING", {r.values[1]});
    if (name.ok()) first_file = name.value().to_utf8();
  }
  return step_result(r);
}

}  // namespace model
