/*
 * Builds the file tree's data from nested Lisp lists. course_file_tree walks course, folders and
 * files, and course_file_entry fetches the same six-part list for a single file; both decode it
 * with entry_of, so a redrawn node follows the same rules as the full tree. Failed calls give
 * empty results, not exceptions.
 */
#include "model/course_file_tree.h"

#include <algorithm>
#include <cctype>

#include "embedded/boundary.h"
#include "model/course_files.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

std::string text_of(const embedded::Value& v) { return v.is_string() || v.is_symbol() ? v.to_utf8() : std::string(); }

// A file as COURSE-FILE-TREE-DATA gives it: (namestring file-name type read-only new-p loaded-p).
CourseFileEntry entry_of(const embedded::Value& data) {
  const std::vector<embedded::Value> f = embedded::list_elements(data);
  CourseFileEntry e;
  // Too few parts give an entry with empty path and name, which course_file_tree still adds to its
  // folder.
  if (f.size() < 6) return e;
  e.path = text_of(f[0]);
  e.name = text_of(f[1]);
  // The kind comes from the file name; the type that Lisp sends in f[3 - 1] is not used.
  e.kind = course_file_kind(e.name);
  // A write-protected source opens read-only, so it shows the lock too.
  e.read_only = !f[3].is_nil() || (e.kind == CourseFileKind::Source && file_write_protected_p(e.path));
  e.new_p = !f[4].is_nil();
  e.loaded_p = !f[5].is_nil();
  return e;
}

}  // namespace

CourseFileKind course_file_kind(const std::string& path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "week.1/notes" is Other,
  // while "week.1/Intro.LISP" has the type "LISP", lowered to "lisp", and is a Source.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return CourseFileKind::Other;
  std::string type = path.substr(dot + 1);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can have.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type == "lisp") return CourseFileKind::Source;
  if (type == "pdf") return CourseFileKind::Pdf;
  return CourseFileKind::Other;
}

CourseFileTree course_file_tree() {
  CourseFileTree tree;
  const embedded::CallResult r = call_lisp("MODEL", "COURSE-FILE-TREE-DATA");
  if (!r.ok()) return tree;
  const std::vector<embedded::Value> top = embedded::list_elements(r.value());
  if (top.size() != 3) return tree;
  tree.course_name = text_of(top[0]);
  tree.current_lecture = top[1].is_integer() ? static_cast<int>(top[1].to_integer()) : 0;
  for (const embedded::Value& folder_data : embedded::list_elements(top[2])) {
    const std::vector<embedded::Value> f = embedded::list_elements(folder_data);
    // A malformed folder is left out and the others are kept.
    if (f.size() != 3) continue;
    LectureFolder folder;
    // The first part is either the lecture number or a marker: "NO" means files of no lecture, and
    // any other marker means files outside the course.
    if (f[0].is_integer()) {
      folder.lecture = static_cast<int>(f[0].to_integer());
    } else {
      folder.kind = text_of(f[0]) == "NO" ? LectureFolder::Kind::NoLecture : LectureFolder::Kind::OutsideCourse;
    }
    folder.label = text_of(f[1]);
    for (const embedded::Value& file : embedded::list_elements(f[2])) folder.files.push_back(entry_of(file));
    tree.folders.push_back(std::move(folder));
  }
  return tree;
}

std::optional<CourseFileEntry> course_file_entry(const std::string& path) {
  const embedded::CallResult r =
      call_lisp("MODEL", "COURSE-FILE-STATE-DATA", {embedded::make_string(path)});
  if (!r.ok() || r.value().is_nil()) return std::nullopt;
  return entry_of(r.value());
}

void course_use_file(const std::string& path) {
  call_lisp("MODEL", "COURSE-USE-FILE-NAMED", {embedded::make_string(path)});
}

std::string main_help_file() {
  const embedded::CallResult r = call_lisp("MODEL", "MAIN-HELP-FILE");
  return r.ok() ? text_of(r.value()) : std::string();
}

}  // namespace model
