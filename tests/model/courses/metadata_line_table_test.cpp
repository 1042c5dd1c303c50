// One table of metadata lines, read by the mirror's C++ reader and by the course's Lisp reader:
// both must find the same year, course and lecture in every line.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "course_fixture.h"
#include "net/metadata_line.h"

using namespace courses_test;

namespace {

// An empty optional means the readers leave that field unset, whether it is absent or its value
// has the wrong type. A case written {} therefore expects all three fields to be empty.
struct Expected {
  std::optional<long long> year;
  std::optional<std::string> course;
  std::optional<long long> lecture;
};

// What the course finds in the line, printed as (year course lecture).
std::string lisp_answer(const std::string& line) {
  // The line holds double quotes of its own, so it has to go into the form through lisp_quote;
  // pasted in bare, the first of them would end the string early.
  return lisp_print("(let ((m (course-parse-file-metadata nil " + lisp_quote(line) +
                    "))) (list (fm-year m) (fm-course m) (fm-lecture m)))");
}

// Gives the text the Lisp side prints for the same three values, so that the two can be compared
// as strings: {2024, "VX1", 2} becomes (2024 "VX1" 2), and {} becomes (NIL NIL NIL).
std::string printed(const Expected& e) {
  auto number = [](const std::optional<long long>& n) { return n ? std::to_string(*n) : std::string("NIL"); };
  return "(" + number(e.year) + " " + (e.course ? lisp_quote(*e.course) : "NIL") + " " + number(e.lecture) + ")";
}

TEST(MetadataLineTable, TheMirrorAndTheCourseReadEveryLineAlike) {
  // A value of the wrong type empties only its own field: 'vx1 as the course still leaves year
  // 2024 and lecture 1. A list that is malformed or has a symbol with a package prefix empties all
  // three. Of a repeated key the first value counts, so :YEAR 2024 :YEAR 1999 gives 2024.
  const struct {
    std::string line;
    Expected expected;
  } cases[] = {
      {"#| varnix-plist: (:YEAR 2024 :COURSE \"VX1\" :LECTURE 2) |#", {2024, "VX1", 2}},
      {"#| varnix-plist: (:lecture 3 :year 2023. :course \"A \\\"B\\\"\") |#", {2023, "A \"B\"", 3}},
      {"#| varnix-plist: (:YEAR 2024 #| a note |# :COURSE \"VX1\") |#", {2024, "VX1", {}}},
      {"#| varnix-plist: (:YEAR 2024 #| a #| nested |# note |# :LECTURE 4) |#", {2024, {}, 4}},
      {"#| varnix-plist: (:YEAR 2024 :COURSE 'vx1 :LECTURE 1) |#", {2024, {}, 1}},
      {"#| varnix-plist: (:YEAR 2024 :COURSE |VX1| :LECTURE 1) |#", {2024, {}, 1}},
      {"#| varnix-plist: (:YEAR 2024 :COURSE cl-user::vx1) |#", {}},
      {"#| varnix-plist: (:YEAR 2024 :LECTURE 1 :COURSE model:vx1) |#", {}},
      {"#| varnix-plist: (:YEAR 2024 :COURSE \"VX1\" . 3) |#", {}},
      {"#| varnix-plist: (:YEAR 2024 :COURSE) |#", {}},
      {"#| varnix-plist: (:YEAR #.(run-something) :COURSE \"VX1\") |#", {}},
      {"#| varnix-plist: (:YEAR 2024 \"not a key\" 1) |#", {}},
      {"#| varnix-plist: (:YEAR 2024 |#", {}},
      {"#| VARNIX-PLIST: (:YEAR 2024) |#", {}},
      {"#| varnix-plist: (:YEAR \"2024\" :COURSE \"Řeč\" :LECTURE 12) |#", {{}, "Řeč", 12}},
      {"#| varnix-plist: (:YEAR 2024 :YEAR 1999 :UNKNOWN (1 \"2\" x)) |#", {2024, {}, {}}},
      {"(defun not-a-metadata-line () 1)", {}},
  };
  for (const auto& c : cases) {
    // The C++ reader gets a line of code after the metadata, as in a real file, while the Lisp
    // reader gets the metadata line alone; the expected values are the same, so what follows must
    // not matter.
    std::istringstream in(c.line + "\n(code)\n");
    const net::metadata_line::Metadata m = net::metadata_line::read_metadata(in);
    EXPECT_EQ(m.year, c.expected.year) << "C++: " << c.line;
    EXPECT_EQ(m.course, c.expected.course) << "C++: " << c.line;
    EXPECT_EQ(m.lecture, c.expected.lecture) << "C++: " << c.line;
    EXPECT_EQ(lisp_answer(c.line), printed(c.expected)) << "Lisp: " << c.line;
  }
}

}  // namespace
