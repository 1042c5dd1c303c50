#pragma once
// The least of the file metadata line that the mirror needs to decide about student files: year,
// course and lecture from a first line "#| varnix-plist: (:YEAR 2024 :COURSE "VX1" ...) |#". The
// property list is read by the shell's Lisp-data reader (nothing evaluated, depth and size
// bounded) and judged as the course reads it: a list of even length with symbol keys and no
// package-qualified symbol; anything else reads as no property list (the default metadata).
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/lisp_data.h"

namespace net::metadata_line {

inline constexpr std::string_view kMarker = "#| varnix-plist:";

struct Metadata {
  std::optional<std::int64_t> year;
  std::optional<std::string> course;
  std::optional<std::int64_t> lecture;
};

// FILE-PLIST-LINE-P.
bool file_plist_line_p(std::string_view line);
// COURSE-READ-FILE-PLIST-LINE without the course: the property list, or none.
std::optional<std::vector<shell::LispData>> read_file_plist_line(std::string_view line);
// The metadata of a text's first line (the default metadata without a metadata line).
Metadata read_metadata(std::istream& text);
Metadata read_file_metadata(const std::filesystem::path& file);

struct CourseIdentity {
  std::string name;
  std::int64_t year = 0;
  std::optional<std::int64_t> current_lecture;
};
// A file belongs to the course when its year equals the course's and its course name equals the
// course's name without regard to case.
bool belongs_to_course_p(const Metadata& m, const CourseIdentity& course);
// COURSE-SRC-TEST with the lecture selector T and the outside-course flag T.
bool src_test_any_lecture_or_outside(const Metadata& m, const CourseIdentity& course);

}  // namespace net::metadata_line
