#include "support/sample_course.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model/courses/library_signatures.h"
#include "embedded/boundary.h"
#include "shell/build_settings.h"

namespace bench_support {
namespace {

std::string lisp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool use_sample_course_as_mirror(const std::filesystem::path& home) {
  const std::filesystem::path source = shell::build::kSourceDir;
  const std::filesystem::path served = home / "served";
  const std::string layout = "bash '" + (source / "tools/lay-out-sample.sh").string() + "' '" + served.string() +
                             "' >/dev/null && bash '" + (source / "tools/lay-out-sample-library.sh").string() +
                             "' '" + served.string() + "' '" VX_BUILD_DIR "' >/dev/null";
  if (std::system(layout.c_str()) != 0) return false;
  std::ifstream key_file(source / "sample/keys/DEMO-ONLY-library.pub");
  std::string key;
  key_file >> key;
  if (!model::add_trusted_library_key(key)) return false;
  std::filesystem::create_directories(home / "student");
  const embedded::CallResult r = embedded::eval_text(
      "(progn (setf *local-sync-root* " + lisp_string((served / "varnix").string() + "/") +
          " *local-student-root* " + lisp_string((home / "student").string() + "/") +
          " *app-data-root* " + lisp_string(home.string() + "/") + " *course-mirror-function* nil) t)",
      "MODEL");
  if (!r.ok()) std::fprintf(stderr, "sample course: %s\n", r.message.c_str());
  return r.ok();
}

}  // namespace bench_support
