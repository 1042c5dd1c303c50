#pragma once
// A course source folder as its author keeps it (plist.lisp, src/, lectures/, student/, teacher/,
// library-sources/, patches/, help/) and its layout as the course server serves it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace course_tool {

struct CourseIdentity {
  int year = 0;
  std::string name;
};

// The year and name of the course in DIR: from a folder laid out as YEAR/NAME, else from the
// metadata lines of its sources; empty when neither tells.
std::optional<CourseIdentity> course_identity(const std::filesystem::path& dir);

// The academic year of today (from September on this calendar year); VX_ACADEMIC_YEAR overrides.
int current_academic_year();

// The library sources (given folder, else DIR/library-sources/) and patch sources (given folder,
// else DIR/patches/), *.lisp in name order.
std::vector<std::filesystem::path> lisp_files_in(const std::filesystem::path& folder);

// Copies the course's served files from DIR into TARGET (a new folder): everything but the
// author's own folders (library-sources/, patches/, help/) and hidden files. When the course is
// built for another year (TO_YEAR, its sources being of FROM_YEAR), the years of plist.lisp and
// of the metadata lines move by as many years, and the start time by the days between the two
// 1 Septembers.
void lay_out_course_files(const std::filesystem::path& dir, const std::filesystem::path& target, int from_year,
                          int to_year);

// Every regular file below ROOT by its relative path, with its bytes.
std::map<std::string, std::string> files_below(const std::filesystem::path& root);

// The lines "  added|changed|removed PATH" between two file maps, and how many are the same.
struct TreeChanges {
  std::vector<std::string> lines;
  int unchanged = 0;
};
TreeChanges compare_trees(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after, const std::string& prefix);

}  // namespace course_tool
