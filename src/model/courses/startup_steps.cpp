/*
 * Carries the command line's course choice into Lisp. The start-up step installed here keeps the
 * choice until it runs, then sets the development variables and has Lisp make the course; failed
 * Lisp calls become C++ exceptions. The handler for a missing user directory stands apart from
 * that path.
 */
#include "model/courses/startup_steps.h"

#include <stdexcept>

#include "embedded/boundary.h"
#include "shell/paths.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace courses {

void set_development_libraries(const shell::StartOptions& options, const std::optional<std::string>& library_sources) {
  auto set = [](const char* name, const embedded::Value& value) {
    embedded::CallResult r = embedded::call("COMMON-LISP", "SET", {embedded::symbol("MODEL", name), value});
    if (!r.ok()) throw std::runtime_error(r.message);
  };
  set("*USE-DEVELOPMENT-LIBRARIES*",
      embedded::make_bool(options.development_libraries_p || shell::use_development_libraries()));
  if (library_sources) {
    std::string dir = *library_sources;
    // "/src/libs" becomes "/src/libs/"; an empty text stays empty rather than turning into the
    // root directory.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    set("*DEVELOPMENT-LIBRARY-DIRECTORY*", embedded::make_string(dir));
  }
}

void make_new_course(const CourseChoice& choice, const shell::StartOptions& options) {
  using embedded::Value;
  // Must precede the Lisp call below, so that the load sees these variables. The choice's
  // directory wins over the start options' one.
  set_development_libraries(options, choice.library_sources ? choice.library_sources : options.library_sources);
  std::vector<Value> args;
  if (choice.name) args.insert(args.end(), {embedded::keyword("NAME"), embedded::make_string(*choice.name)});
  if (choice.year) args.insert(args.end(), {embedded::keyword("YEAR"), embedded::make_integer(*choice.year)});
  if (choice.lecture)
    args.insert(args.end(), {embedded::keyword("LECTURE"), embedded::make_integer(*choice.lecture)});
  embedded::CallResult r = embedded::call("MODEL", "MAKE-CHOSEN-COURSE", args);
  // Tested before the general failure, so that an abort keeps its own exception type.
  if (r.status == embedded::CallResult::Status::Aborted) throw shell::StartupAbandoned("the course load was aborted");
  if (!r.ok()) throw std::runtime_error(r.message);
}

bool targ_sync_root_does_not_exist_handler(const net::TargSyncRootDoesNotExist& condition) {
  std::string text = kUserDirectoryNotFoundWarning;
  const std::string where = "\"" + shell::dir_butlast(condition.pathname()).namestring() + "\"";
  // The template must contain "~s": without it find gives npos and replace throws
  // std::out_of_range.
  utils::user_warn(text.replace(text.find("~s"), 2, where));
  return true;
}

void plug_into_startup(const CourseChoice& choice) {
  auto& plugins = shell::startup_plugins();
  if (!plugins.make_new_course)
    plugins.make_new_course = [choice](const shell::StartOptions& options) { make_new_course(choice, options); };
}

}  // namespace courses
