/*
 * Builds metadata objects by calling MAKE-FILE-METADATA with keyword arguments, and passes the
 * write-protection question on to the file layer.
 */
#include "model/course_files.h"

#include <stdexcept>
#include <vector>

#include "embedded/boundary.h"
#include "model/courses/course_files_io.h"
#include "model/internal/handle_value.h"
#include "model/internal/lisp_call.h"

namespace model {

bool file_write_protected_p(const std::string& path) { return courses::write_protected(path); }

FileMetadata make_file_metadata(const MetadataFields& fields) {
  std::vector<embedded::Value> args;
  // Appends a keyword and its value as a pair. A field that was not given adds neither, so Lisp
  // applies its own default.
  auto add = [&](const char* key, embedded::Value v) {
    args.push_back(embedded::keyword(key));
    args.push_back(std::move(v));
  };
  if (fields.year) add("YEAR", embedded::make_integer(*fields.year));
  if (!fields.course.empty()) add("COURSE", embedded::make_string(fields.course));
  if (fields.lecture) add("LECTURE", embedded::make_integer(*fields.lecture));
  if (!fields.language_name.empty()) add("LANGUAGE-NAME", embedded::make_string(fields.language_name));
  if (fields.loadp) add("LOADP", embedded::t());
  // An empty list of names is still passed, as "depends on nothing"; only a missing list leaves
  // the keyword out.
  if (fields.depends_on) {
    std::vector<embedded::Value> names;
    for (const std::string& n : *fields.depends_on) names.push_back(embedded::make_string(n));
    add("DEPENDS-ON", embedded::make_list(names));
  }
  embedded::CallResult r = call_lisp("MODEL", "MAKE-FILE-METADATA", args);
  if (!r.ok()) throw std::runtime_error(r.message);
  // Lecture and language name are copied from the request, not read back from the new object.
  return FileMetadata{make_handle(r.value()), fields.lecture, fields.language_name};
}

}  // namespace model
