/*
 * Runs the binding installers of the shell, network, language, model and course layers in one
 * fixed sequence. It needs a booted Lisp system and must finish before the start-up loads a course
 * whose code may call these functions.
 */
#include "app/lisp_bindings.h"

#include "model/course_callbacks.h"
#include "model/courses/lisp_bindings.h"
#include "net/mirror_bindings.h"
#include "model/language/lisp_bindings.h"
#include "model/evaluator.h"
#include "net/progress_runner.h"
#include "shell/error_log.h"
#include "shell/lisp_bindings.h"
#include "shell/user_warning.h"

namespace app {

void install_all_lisp_bindings() {
  // Lowest layer first, as the Lisp modules were initialised.
  shell::install_lisp_bindings();
  shell::install_error_log_bindings();
  shell::install_user_warning_bindings();
  net::install_lisp_bindings();
  net::install_mirror_lisp_bindings();
  language::install_lisp_bindings();
  model::install_evaluator_bindings();
  courses::install_lisp_bindings();
  model::install_course_callback_bindings();
}

}  // namespace app
