// The file-system side of course files: listings, reading the start of a text file, whole-file saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

#include "model/courses/course_files_io.h"
#include "model/courses/course_fixture.h"

using namespace courses;
namespace fs = std::filesystem;

class CourseFilesIo : public courses_test::CourseTest {};

TEST(PathComponents, AreSingleSafeNames) {
  for (const char* good : {"VX1", "Kurz Příliš", "a.b", "2025", "x-y_z"}) EXPECT_TRUE(valid_path_component(good)) << good;
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "*", "a?", "[x]", "tab\there", "nl\n"})
    EXPECT_FALSE(valid_path_component(bad)) << bad;
}

TEST_F(CourseFilesIo, ListingsKeepFilesOfTheTypeInNameOrder) {
  fs::path dir = root / "src";
  for (const char* name : {"b.lisp", "A.LISP", "c.pdf", "a*.lisp", "noext", ".lisp"})
    courses_test::write_file(dir / name, "x");
  fs::create_directories(dir / "sub.lisp");
  std::vector<std::string> names;
  for (const auto& p : directory_files(dir, "lisp")) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"A.LISP", "b.lisp"}));
  EXPECT_EQ(directory_subdirectories(dir), (std::vector<std::string>{"sub.lisp"}));
  EXPECT_TRUE(directory_files(root / "missing", "lisp").empty());
  EXPECT_TRUE(directory_subdirectories(root / "missing").empty());
}

TEST_F(CourseFilesIo, TheFirstLineAndTheRestAreReadExactly) {
  struct Case { std::string content; std::optional<std::string> line; bool line_break; std::string rest; };
  const std::vector<Case> cases = {
      {"", std::nullopt, false, ""},
      {"one", "one", false, ""},
      {"one\n", "one", true, ""},
      {"one\r\ntwo\n", "one\r", true, "two\n"},
      {"\n\nthree", "", true, "\nthree"},
  };
  fs::path file = root / "f.lisp";
  for (const Case& c : cases) {
    courses_test::write_file(file, c.content);
    TextFileStart start = read_text_file(file, false);
    EXPECT_EQ(start.first_line, c.line) << c.content;
    if (c.line) {
      EXPECT_EQ(start.line_break_after_first, c.line_break) << c.content;
      EXPECT_EQ(start.rest.value_or("?"), c.rest) << c.content;
      EXPECT_FALSE(read_text_file(file, true).rest.has_value());
    }
  }
  EXPECT_THROW(read_text_file(root / "missing.lisp", false), std::system_error);
}

TEST_F(CourseFilesIo, SavesReplaceTheFileWholeAndKeepItsPermissions) {
  fs::path file = root / "io" / "student.lisp";
  courses_test::write_file(file, "old content that is longer than the new one");
  ::chmod(file.c_str(), 0600);
  write_file_atomically(file, "new");
  EXPECT_EQ(courses_test::read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for (auto& e : fs::directory_iterator(root / "io")) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
  EXPECT_THROW(write_file_atomically(root / "no" / "such" / "dir.lisp", "x"), std::system_error);
}
