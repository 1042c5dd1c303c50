#include "net/metadata_line.h"

#include <cctype>
#include <fstream>

namespace model::metadata_line {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr int kMaxDepth = 32;

struct ReadError {};

bool delimiter(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"' || c == ';' ||
         c == '\'' || c == '`' || c == ',';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  Datum read(int depth = 0) {
    if (depth > kMaxDepth) throw ReadError{};
    skip();
    if (i_ >= t_.size()) throw ReadError{};
    char c = t_[i_];
    if (c == '(') {
      ++i_;
      Datum list;
      list.kind = Datum::Kind::list;
      for (;;) {
        skip();
        if (i_ >= t_.size()) throw ReadError{};
        if (t_[i_] == ')') {
          ++i_;
          return list;
        }
        list.items.push_back(read(depth + 1));
      }
    }
    if (c == '"') return read_string();
    if (c == ')' || c == '#' || c == '\'' || c == '`' || c == ',' || c == '|' || c == '\\') throw ReadError{};
    return read_token();
  }

 private:
  void skip() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }

  Datum read_string() {
    ++i_;
    Datum d;
    d.kind = Datum::Kind::string;
    while (i_ < t_.size() && t_[i_] != '"') {
      if (t_[i_] == '\\') {
        if (++i_ >= t_.size()) throw ReadError{};
      }
      d.text += t_[i_++];
    }
    if (i_ >= t_.size()) throw ReadError{};
    ++i_;
    return d;
  }

  Datum read_token() {
    std::size_t start = i_;
    while (i_ < t_.size() && !delimiter(t_[i_])) {
      if (t_[i_] == '|' || t_[i_] == '\\') throw ReadError{};  // escaped symbol names: not data we use
      ++i_;
    }
    std::string token(t_.substr(start, i_ - start));
    Datum d;
    std::size_t k = token[0] == '+' || token[0] == '-' ? 1 : 0;
    std::string digits = token.substr(k);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();  // "2024." is an integer too
    bool integer = !digits.empty() && digits.size() <= 18;
    for (char c : digits) integer = integer && std::isdigit(static_cast<unsigned char>(c));
    if (integer) {
      d.kind = Datum::Kind::integer;
      d.integer = std::stoll(digits) * (token[0] == '-' ? -1 : 1);
      return d;
    }
    if (token.find(':', 1) != std::string::npos) throw ReadError{};  // package prefixes
    d.kind = Datum::Kind::symbol;
    for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    d.text = token;
    return d;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

bool plistp(const Datum& d) {
  if (d.kind == Datum::Kind::symbol && d.text == "NIL") return true;
  if (d.kind != Datum::Kind::list || d.items.size() % 2 != 0) return false;
  for (std::size_t k = 0; k < d.items.size(); k += 2)
    if (d.items[k].kind != Datum::Kind::symbol) return false;
  return true;
}

const Datum* getf(const std::vector<Datum>& plist, std::string_view key) {
  for (std::size_t k = 0; k + 1 < plist.size(); k += 2)
    if (plist[k].text == key) return &plist[k + 1];
  return nullptr;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

}  // namespace

bool file_plist_line_p(std::string_view line) { return line.substr(0, kMarker.size()) == kMarker; }

std::optional<std::vector<Datum>> read_file_plist_line(std::string_view line) {
  if (!file_plist_line_p(line) || line.size() > kMaxLine) return std::nullopt;
  try {
    Datum d = Reader(line.substr(kMarker.size())).read();
    if (!plistp(d)) return std::nullopt;
    return d.items;
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

Metadata read_metadata(std::istream& text) {
  std::string line;
  char c;
  while (line.size() <= kMaxLine && text.get(c) && c != '\n') line += c;
  Metadata m;
  if (!file_plist_line_p(line)) return m;
  auto plist = read_file_plist_line(line);
  if (!plist) return m;
  if (const Datum* y = getf(*plist, ":YEAR"); y && y->kind == Datum::Kind::integer) m.year = y->integer;
  if (const Datum* n = getf(*plist, ":COURSE"); n && n->kind == Datum::Kind::string) m.course = n->text;
  if (const Datum* l = getf(*plist, ":LECTURE"); l && l->kind == Datum::Kind::integer) m.lecture = l->integer;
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

bool src_test_any_lecture_or_outside(const Metadata& m, const CourseIdentity& course) {
  if (!belongs_to_course_p(m, course)) return true;
  if (!m.lecture) return true;
  return course.current_lecture && *m.lecture <= *course.current_lecture;
}

}  // namespace model::metadata_line
