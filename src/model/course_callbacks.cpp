/*
 * Links a window's C++ functions to the course through a number. A CourseCallbackSet files its
 * functions in a registry under a new id, install_course_callbacks passes the id to Lisp, and
 * %WINDOW-COURSE-CALLBACK receives it as its first argument and looks the functions up. The
 * registry and the id counter are shared by all threads and guarded by one mutex.
 */
#include "model/course_callbacks.h"

#include <map>
#include <mutex>

#include "embedded/boundary.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

std::mutex registry_mutex;
std::map<long long, CourseCallbacks> registry;
// Only counts up, so a late call with the id of a destroyed set cannot reach a newer set.
long long next_id = 1;

// Returns a copy so that the lock is released before a callback runs: a callback that makes or
// destroys a set would otherwise deadlock on the mutex.
CourseCallbacks callbacks_of(long long id) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  auto it = registry.find(id);
  return it != registry.end() ? it->second : CourseCallbacks{};
}

}  // namespace

CourseCallbackSet::CourseCallbackSet(CourseCallbacks callbacks) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  id_ = next_id++;
  registry[id_] = std::move(callbacks);
}

// The course may still hold the Lisp callbacks; with the set gone they do nothing.
CourseCallbackSet::~CourseCallbackSet() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  registry.erase(id_);
}

bool install_course_callbacks(const CourseCallbackSet& set) {
  embedded::CallResult r =
      call_lisp("MODEL", "INSTALL-WINDOW-COURSE-CALLBACKS", {embedded::make_integer(set.id())});
  return r.ok() && !r.value().is_nil();
}

void install_course_callback_bindings() {
  // (%WINDOW-COURSE-CALLBACK window kind file successp)
  embedded::define_function("MODEL", "%WINDOW-COURSE-CALLBACK", {4, 4, {embedded::ArgType::Integer}},
                            [](const std::vector<embedded::Value>& args) {
    const CourseCallbacks c = callbacks_of(args[0].to_integer());
    const std::string kind = args[1].to_utf8();
    const std::string file = args[2].is_string() ? args[2].to_utf8() : std::string();
    if (kind == "BEFORE-EVALUATION" && c.before_evaluation) c.before_evaluation();
    else if (kind == "AFTER-EVALUATION" && c.after_evaluation) c.after_evaluation();
    else if (kind == "AFTER-LOAD-FILE" && c.after_load_file) c.after_load_file(file, !args[3].is_nil());
    else if (kind == "SOURCE-UNLOADED" && c.source_unloaded) c.source_unloaded(file);
    return embedded::nil();
  });
}

}  // namespace model
