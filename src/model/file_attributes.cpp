/*
 * Translates between the course's Lisp records and the plain structs the dialogs use. The queries
 * go through call, which turns a failed result into std::runtime_error, and then take the returned
 * list apart by position with list_items. The order and number of elements is therefore a contract
 * with the Lisp functions: a record of the wrong length yields defaults, no value or a skipped
 * entry, so both sides must change together.
 */
#include "model/file_attributes.h"

#include <stdexcept>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/internal/list_items.h"
#include "model/internal/lisp_call.h"

namespace model {

// The pointer itself is const, which would make it local to this source but for the extern
// declaration in the header.
const char* const no_lecture_label = "No Lecture";

namespace {

using embedded::Value;

Value call(const char* name, const std::vector<Value>& args = {}) {
  embedded::CallResult r = call_lisp("MODEL", name, args);
  if (!r.ok()) throw std::runtime_error(r.message);
  return r.value();
}

std::optional<long long> integer_or_none(const Value& v) {
  if (v.is_integer()) return v.to_integer();
  return std::nullopt;
}
std::string string_or_empty(const Value& v) { return v.is_string() ? v.to_utf8() : std::string(); }

}  // namespace

FileAttributes file_attributes(const FileMetadata& metadata) {
  FileAttributes a;
  const Value object = handle_value(metadata.object);
  // Without a Lisp object only the lecture and language kept in the metadata itself are known; the
  // other fields stay at their defaults.
  if (object.is_nil()) {
    a.lecture = metadata.lecture;
    a.language_name = metadata.language_name;
    return a;
  }
  const std::vector<Value> f = list_items(call("FILE-METADATA-FIELDS", {object}));
  // In order: year, course, lecture, language, loadp, dependencies. Any other length returns the
  // defaults.
  if (f.size() != 6) return a;
  a.year = integer_or_none(f[0]);
  a.course = string_or_empty(f[1]);
  a.lecture = integer_or_none(f[2]);
  a.language_name = string_or_empty(f[3]);
  a.loadp = !f[4].is_nil();
  // NIL is a symbol too, so it has to be excluded: :PREVIOUS sets the flag, NIL means no
  // dependencies, and ("a" "b") gives two names.
  a.depends_on_previous = f[5].is_symbol() && !f[5].is_nil();
  if (!a.depends_on_previous)
    for (const Value& name : list_items(f[5])) a.depends_on.push_back(string_or_empty(name));
  return a;
}

FileMetadata file_metadata_from(const FileAttributes& a) {
  // depends_on starts as nullopt, which stands for :PREVIOUS. An empty vector is different: it
  // says that the file depends on nothing.
  MetadataFields fields{a.year, a.course, a.lecture, a.language_name, a.loadp, std::nullopt};
  if (!a.depends_on_previous) fields.depends_on = a.depends_on;
  return make_file_metadata(fields);
}

std::optional<CourseInfo> current_course_info() {
  const std::vector<Value> f = list_items(call("FAI-COURSE-INFO"));
  // list_items answers an empty vector for a non-list such as NIL, so a missing course ends here.
  if (f.size() != 5) return std::nullopt;
  CourseInfo info;
  info.year = f[0].is_integer() ? f[0].to_integer() : 0;
  info.name = string_or_empty(f[1]);
  info.main_language = string_or_empty(f[2]);
  for (const Value& l : list_items(f[3])) info.languages.push_back(string_or_empty(l));
  for (const Value& l : list_items(f[4])) info.lecture_labels.push_back(string_or_empty(l));
  return info;
}

std::vector<DependencyProblem> new_dependency_problems(const std::string& path, const FileAttributes& attributes) {
  const FileMetadata metadata = file_metadata_from(attributes);
  std::vector<DependencyProblem> problems;
  for (const Value& p : list_items(call("FAI-METADATA-NEW-PROBLEMS",
                                   {embedded::make_string(path), handle_value(metadata.object)}))) {
    const std::vector<Value> parts = list_items(p);
    if (parts.empty()) continue;
    DependencyProblem problem;
    const std::string kind = parts[0].to_utf8();
    // A kind not matched here keeps the default Cycle, the one that hard() reports as true.
    if (kind == "FILE-NOT-FOUND") problem.kind = DependencyProblem::Kind::FileNotFound;
    else if (kind == "NO-PREVIOUS-FILE") problem.kind = DependencyProblem::Kind::NoPreviousFile;
    if (parts.size() > 1) problem.file = string_or_empty(parts[1]);
    if (parts.size() > 2) problem.missing = string_or_empty(parts[2]);
    problems.push_back(problem);
  }
  return problems;
}

std::vector<DependeeCandidate> dependee_candidates(const std::string& path, std::optional<long long> lecture) {
  std::vector<DependeeCandidate> out;
  // Without a lecture NIL is passed, leaving the choice of files to the Lisp side.
  for (const Value& c : list_items(call("FAI-DEPENDEE-CANDIDATES", {embedded::make_string(path),
                                                               lecture ? embedded::make_integer(*lecture) : embedded::nil()}))) {
    const std::vector<Value> parts = list_items(c);
    if (parts.size() != 4) continue;
    out.push_back({string_or_empty(parts[0]), string_or_empty(parts[1]), integer_or_none(parts[2]),
                   string_or_empty(parts[3])});
  }
  return out;
}

}  // namespace model
