// How long the course file queries take on courses of growing size: COURSE-FILES (listing, reading
// every metadata line, selecting and ordering), beside a plain C++ pass that lists the same
// folders and reads each first line as the reference for the file work alone. Prints milliseconds
// per run; nothing here passes or fails.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/lisp_bindings.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A course of n source files over 12 lectures, n/4 lecture documents and n/4 student files.
void make_course(const fs::path& root, int n) {
  // reference_ms builds this same path and the student path below, so a change of layout has to be
  // made in both functions.
  fs::path dir = root / "sync" / "courses" / "2025" / "VX1";
  write(dir / "plist.lisp", "(:START-TIME 0 :LAST-LECTURE 12)");
  for (int i = 0; i < n; ++i) {
    // Spreads the files evenly over lectures 1 to 12: i = 0 gives 1, i = 11 gives 12, i = 12
    // starts again at 1.
    int lecture = 1 + i % 12;
    write(dir / "src" / ("f" + std::to_string(i) + "_src.lisp"),
          "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE " + std::to_string(lecture) +
              " :LOADP T :DEPENDS-ON (\"a\" \"b\")) |#\n(defun f (x) x)\n");
  }
  // Integer division: n = 20 adds 5 lecture documents and 5 student files to the 20 sources.
  for (int i = 0; i < n / 4; ++i) {
    write(dir / "lectures" / (std::to_string(1 + i % 12) + "_" + std::to_string(i) + "_lecture.pdf"), "%PDF-1.4\n");
    write(root / "student" / "VX1" / ("s" + std::to_string(i) + ".lisp"),
          "#| varnix-plist: (:YEAR 2025 :COURSE \"VX1\" :LECTURE 3) |#\n");
  }
}

// Does the file work of a query without any Lisp: lists the three folders, opens each entry and
// reads its first line, which is where make_course puts the metadata. The result is the mean of
// the passes.
double reference_ms(const fs::path& root, int times) {
  auto start = std::chrono::steady_clock::now();
  std::size_t total = 0;
  for (int t = 0; t < times; ++t) {
    fs::path dir = root / "sync" / "courses" / "2025" / "VX1";
    for (const fs::path& d : {dir / "lectures", dir / "src", root / "student" / "VX1"})
      for (const auto& e : fs::directory_iterator(d)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        std::getline(in, line);
        // The sum gives the reads a visible result, and a total of zero is reported below as a
        // sign that the folders held nothing to read.
        total += line.size();
      }
  }
  auto end = std::chrono::steady_clock::now();
  if (total == 0) std::fprintf(stderr, "nothing read\n");
  return std::chrono::duration<double, std::milli>(end - start).count() / times;
}

// Evaluates the form once and divides by times, so the form must do the repeating itself. A failed
// form gives -1, which no real duration can be.
double lisp_ms(const std::string& form, int times) {
  auto start = std::chrono::steady_clock::now();
  embedded::CallResult r = embedded::eval_text(form, "MODEL");
  auto end = std::chrono::steady_clock::now();
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", form.c_str(), r.message.c_str());
    return -1;
  }
  return std::chrono::duration<double, std::milli>(end - start).count() / times;
}

// Escapes nothing, so the text must hold no double quote or backslash of its own.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char** argv) {
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  std::random_device rd;
  // The random suffix keeps the trees of separate runs apart in the shared temporary folder.
  fs::path base = fs::temp_directory_path() / ("vx-course-files-bench-" + std::to_string(rd()));
  std::printf("%-6s %14s %14s %16s\n", "files", "course-files", "reference", "metadata line");
  for (int n : {20, 100, 500, 2000}) {
    fs::path root = base / std::to_string(n);
    make_course(root, n);
    // Fewer repetitions as the course grows: 50 for 20 and 100 sources, 10 for 500 and 3 for 2000.
    int times = n <= 100 ? 50 : (n <= 500 ? 10 : 3);
    // Points the Lisp side at this round's tree. The slash is appended because the joined paths
    // end without one. Each round uses the same course name and year, so the table is cleared to
    // keep entries of the previous size out of this one, and defparameter assigns a new course
    // each time where defvar would keep the first.
    std::string setup = "(progn (setf *local-sync-root* " + quoted((root / "sync").string() + "/") +
                        " *local-student-root* " + quoted((root / "student").string() + "/") +
                        " *course-mirror-function* nil) (clrhash *course-plists*)"
                        " (defparameter cl-user::*bench-course* (make-course :name \"VX1\" :year 2025 :lecture 12)) t)";
    if (lisp_ms(setup, 1) < 0) return 1;
    double files = lisp_ms("(dotimes (i " + std::to_string(times) + ") (course-files cl-user::*bench-course* :lecture t))",
                           times);
    double reference = reference_ms(root, times);
    double line = lisp_ms(
        "(dotimes (i 1000) (course-parse-file-metadata nil \"#| varnix-plist: (:YEAR 2025 :COURSE \\\"VX1\\\" "
        ":LECTURE 3 :LOADP T :DEPENDS-ON (\\\"lists\\\")) |#\"))",
        1000);
    // The table shows all files of the three folders, not n: 20 sources appear as 30, and 2000 as
    // 3000.
    int total = n + n / 4 + n / 4;
    std::printf("%-6d %12.2fms %12.2fms %14.4fms\n", total, files, reference, line);
  }
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed cleanup cannot spoil a finished
  // run.
  fs::remove_all(base, ignored);
  return 0;
}
