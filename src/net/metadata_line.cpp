/*
 * Extracts year, course and lecture from a file's first line and decides from them how the file
 * relates to a course. The line must pass the marker test, the Lisp reader and the shape checks
 * before its values are looked up. A failure on that path yields metadata with empty fields, which
 * the two predicates at the end must interpret.
 */
#include "net/metadata_line.h"

#include <cctype>
#include <fstream>

namespace net::metadata_line {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxDepth = 64;  // as the course reads data

using shell::LispData;

// A symbol written with a package prefix other than the keyword one is no data of a metadata line.
bool package_free_p(const LispData& d) {
  // Keywords carry a package of their own, hence the exemption.
  if (d.is_symbol()) return d.symbol_package().empty() || d.is_keyword();
  for (const LispData& item : d.items())
    if (!package_free_p(item)) return false;
  return true;
}

bool plistp(const LispData& d) {
  if (!d.is_list() || d.items().size() % 2 != 0) return false;
  // Only the even positions, the keys, are checked. NIL is tested separately and is accepted as a
  // key.
  for (std::size_t k = 0; k < d.items().size(); k += 2)
    if (!d.items()[k].is_symbol() && !d.items()[k].is_nil()) return false;
  return true;
}

// The first of duplicate keys wins. The pointer refers into the plist and is valid only as long as
// that vector is.
const LispData* getf(const std::vector<LispData>& plist, std::string_view key) {
  for (std::size_t k = 0; k + 1 < plist.size(); k += 2)
    if (plist[k].is_keyword() && plist[k].symbol_name() == key) return &plist[k + 1];
  return nullptr;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

}  // namespace

// substr clamps to a line shorter than the marker, so such a line simply compares unequal.
bool file_plist_line_p(std::string_view line) { return line.substr(0, kMarker.size()) == kMarker; }

std::optional<std::vector<LispData>> read_file_plist_line(std::string_view line) {
  if (!file_plist_line_p(line) || line.size() > kMaxLine) return std::nullopt;
  try {
    const LispData d = shell::read_first_lisp_datum(line.substr(kMarker.size()), {kMaxLine, kMaxDepth, kMaxLine});
    if (!plistp(d) || !package_free_p(d)) return std::nullopt;
    return d.items();
  } catch (const shell::LispReadError&) {
    return std::nullopt;
  }
}

Metadata read_metadata(std::istream& text) {
  // The loop can store kMaxLine + 1 characters. That extra one lets read_file_plist_line refuse an
  // overlong line instead of parsing a truncated one.
  std::string line;
  char c;
  while (line.size() <= kMaxLine && text.get(c) && c != '\n') line += c;
  Metadata m;
  if (!file_plist_line_p(line)) return m;
  auto plist = read_file_plist_line(line);
  if (!plist) return m;
  // Each field is checked by itself: a missing key or a value of the wrong type leaves only that
  // field empty.
  if (const LispData* y = getf(*plist, "YEAR"); y && y->is_integer()) m.year = y->integer_value();
  if (const LispData* n = getf(*plist, "COURSE"); n && n->is_string()) m.course = n->text();
  if (const LispData* l = getf(*plist, "LECTURE"); l && l->is_integer()) m.lecture = l->integer_value();
  return m;
}

Metadata read_file_metadata(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return read_metadata(in);
}

bool belongs_to_course_p(const Metadata& m, const CourseIdentity& course) {
  return m.year && m.course && *m.year == course.year && equal_ignoring_case(*m.course, course.name);
}

// Files outside the course and course files without a lecture pass. Otherwise lecture 5 passes
// when the current lecture is 5 but not when it is 4, and fails when no current lecture is set.
bool src_test_any_lecture_or_outside(const Metadata& m, const CourseIdentity& course) {
  if (!belongs_to_course_p(m, course)) return true;
  if (!m.lecture) return true;
  return course.current_lecture && *m.lecture <= *course.current_lecture;
}

}  // namespace net::metadata_line
