// How long the dependency graph of a course takes to build, for courses of growing size and
// three shapes, and the topological sort's counting path beside its compare-every-node path as
// the reference. Prints milliseconds per run; nothing here passes or fails.
#include <chrono>
#include <cstdio>
#include <string>

#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"

namespace {

// A course of N files "f0".."fN-1", all loaded automatically: :previous chains each file to the
// one before, :free has no dependencies, :all makes every file depend on every earlier one.
const char* kSetup = R"((progn
  (defun bench-nodes (n shape)
    (reverse (loop for i below n collect
      (model::make-dependency-node
        (format nil "/course/src/f~d.lisp" i)
        (ecase shape
          (:previous :previous)
          (:free '())
          (:all (loop for j below i collect (format nil "f~d" j))))
        t))))
  (defun bench-graph (nodes times)
    (let ((paths (mapcar #'model::file-struct-pathname nodes)))
      (dotimes (i times) (model::source-dependency-graph nodes paths :loadp-only t))))
  (defun bench-sort (nodes times test)
    (let ((resolved (let ((fresh (model::%fresh-nodes nodes)))
                      (model::%resolve-nodes fresh)
                      fresh)))
      (dotimes (i times)
        (utils::topological-sort resolved #'model::file-struct-depends-on
                                 :key #'model::file-struct-pathname :test test))))
  t))";

double milliseconds_per_run(const std::string& form, int times) {
  auto start = std::chrono::steady_clock::now();
  embedded::CallResult r = embedded::eval_text(form);
  auto end = std::chrono::steady_clock::now();
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", form.c_str(), r.message.c_str());
    return -1;
  }
  return std::chrono::duration<double, std::milli>(end - start).count() / times;
}

}  // namespace

int main(int argc, char** argv) {
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  if (!embedded::eval_text(kSetup).ok()) return 1;
  std::printf("%-6s %-9s %8s %14s %14s\n", "files", "shape", "graph", "sort counting", "sort listed");
  for (int n : {20, 50, 200, 500}) {
    for (const char* shape : {":previous", ":free", ":all"}) {
      if (std::string(shape) == ":all" && n > 200) continue;
      int times = n <= 50 ? 200 : (n <= 200 ? 10 : 2);
      std::string nodes = "(bench-nodes " + std::to_string(n) + " " + shape + ")";
      double graph = milliseconds_per_run(
          "(bench-graph " + nodes + " " + std::to_string(times) + ")", times);
      double counting = milliseconds_per_run(
          "(bench-sort " + nodes + " " + std::to_string(times) + " #'equalp)", times);
      double listed = milliseconds_per_run(
          "(bench-sort " + nodes + " " + std::to_string(times) +
              " (lambda (a b) (equalp a b)))", times);
      std::printf("%-6d %-9s %7.2fms %12.2fms %12.2fms\n", n, shape, graph, counting, listed);
    }
  }
  return 0;
}
