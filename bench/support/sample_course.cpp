/*
 * Prepares a benchmark process in two steps that share one temporary home folder. The first
 * creates the folder, points the environment into it and boots Lisp. The second needs that running
 * Lisp: it builds the sample tree under the same folder, then sets the course variables to it.
 * Neither step deletes the folder.
 */
#include "support/sample_course.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/lisp_bindings.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "model/courses/library_signatures.h"
#include "embedded/boundary.h"
#include "shell/build_settings.h"

namespace bench_support {
namespace {

// Turns text into a Lisp string literal: a"b becomes "a\"b", outer quotes included.
std::string lisp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<std::filesystem::path> boot_in_private_home(int argc, char** argv, const std::string& name) {
  std::random_device rd;
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("vx-" + name + "-" + std::to_string(rd()));
  std::filesystem::create_directories(home);
  // Set before the boot, so code run by it already sees the private folders; the final 1 replaces
  // inherited values.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return std::nullopt;
  }
  app::install_all_lisp_bindings();
  return home;
}

bool use_sample_course_as_mirror(const std::filesystem::path& home) {
  const std::filesystem::path source = shell::build::kSourceDir;
  const std::filesystem::path served = home / "served";
  const std::string layout = "bash '" + (source / "tools/build-sample-tree.sh").string() + "' '" + served.string() +
                             "' '" VX_BUILD_DIR "' >/dev/null";
  if (std::system(layout.c_str()) != 0) return false;
  std::ifstream key_file(source / "sample/keys/DEMO-ONLY-library.pub");
  std::string key;
  // Extraction stops at whitespace, so the file's line end stays out of the key.
  key_file >> key;
  if (!courses::add_trusted_library_key(key)) return false;
  std::filesystem::create_directories(home / "student");
  // The added slashes matter: without one, Lisp would read the last path component as a file name,
  // not a directory.
  const embedded::CallResult r = embedded::eval_text(
      "(progn (setf *local-sync-root* " + lisp_string((served / "varnix").string() + "/") +
          " *local-student-root* " + lisp_string((home / "student").string() + "/") +
          " *app-data-root* " + lisp_string(home.string() + "/") + " *course-mirror-function* nil) t)",
      "MODEL");
  if (!r.ok()) std::fprintf(stderr, "sample course: %s\n", r.message.c_str());
  return r.ok();
}

}  // namespace bench_support
