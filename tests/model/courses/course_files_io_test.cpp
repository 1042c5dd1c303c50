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

// Writes small files below the fixture's root and checks what the course file functions list, read
// and save. Checks on plain strings need no folder and so use TEST without the fixture. Missing
// input is treated in two ways: listing a missing folder gives an empty result, while reading a
// missing file or saving into a missing folder throws system_error.
class CourseFilesIo : public courses_test::CourseTest {};

TEST(PathComponents, AreSingleSafeNames) {
  for (const char* good : {"VX1", "Kurz Příliš", "a.b", "2025", "x-y_z"}) EXPECT_TRUE(valid_path_component(good)) << good;
  // A component must stay one name in one folder, so separators of both kinds, the dot names,
  // wildcards and control characters are refused, while spaces, accents and inner dots pass.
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
  // The type is compared without regard to case, which keeps A.LISP. Left out are the other type,
  // the name with a star, the two names without an extension, and sub.lisp, which is a folder.
  EXPECT_EQ(names, (std::vector<std::string>{"A.LISP", "b.lisp"}));
  EXPECT_EQ(directory_subdirectories(dir), (std::vector<std::string>{"sub.lisp"}));
  EXPECT_TRUE(directory_files(root / "missing", "lisp").empty());
  EXPECT_TRUE(directory_subdirectories(root / "missing").empty());
}

TEST_F(CourseFilesIo, TheFirstLineAndTheRestAreReadExactly) {
  // An empty file has no first line at all, while one starting with a line break has an empty
  // first line. Only the line feed ends the line, so "one\r\n" gives "one\r".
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

// Overlong forms follow the bit pattern but are refused: C0 AF would decode to 2F, the slash,
// which already has a one-byte form.
TEST(Utf8Validity, OnlyBytesThatRoundTripAreUtf8) {
  struct Case { const char* bytes; bool utf8; };
  const std::vector<Case> cases = {
      {"", true},
      {"(defun f (x) x)", true},
      {"P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", true},
      {"\xF0\x9F\x98\x80 \xEF\xBF\xBD", true},       // four bytes; U+FFFD written in the file itself
      {"\xE9\xE8\xFF", false},                           // Windows-1250 "\u00e9\u010d" and a stray byte
      {"abc\xC5", false},                                  // cut off at the end
      {"\xC0\xAF", false}, {"\xE0\x80\xAF", false},      // overlong forms
      {"\xED\xA0\x80", false},                           // a surrogate
      {"\xF4\x90\x80\x80", false},                      // past U+10FFFF
      {"\xC5\x41", false},                                // a continuation byte missing
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST_F(CourseFilesIo, ReadingTellsWhetherTheFileIsUtf8) {
  fs::path file = root / "old.lisp";
  courses_test::write_file(file, "(list 1)\n(print \"\xE9\xE8\xFF\")\n");
  // The bad bytes are on the second line, so the flag differs between the two reads: it covers
  // only the part that was read.
  EXPECT_FALSE(read_text_file(file, false).utf8);
  EXPECT_TRUE(read_text_file(file, true).utf8) << "the first line alone is UTF-8";
  courses_test::write_file(file, "(print \"\xC5\x99" "e\xC5\xA1" "en\xC3\xAD\")\n");
  EXPECT_TRUE(read_text_file(file, false).utf8);
}

TEST_F(CourseFilesIo, SavesReplaceTheFileWholeAndKeepItsPermissions) {
  fs::path file = root / "io" / "student.lisp";
  // The old text is longer on purpose, since writing over it in place would leave its tail behind.
  courses_test::write_file(file, "old content that is longer than the new one");
  ::chmod(file.c_str(), 0600);
  write_file_atomically(file, "new");
  EXPECT_EQ(courses_test::read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for (auto& e : fs::directory_iterator(root / "io")) entries += e.is_regular_file() ? 1 : 0;
  // A single entry shows that no temporary file stays beside the saved one.
  EXPECT_EQ(entries, 1);
  EXPECT_THROW(write_file_atomically(root / "no" / "such" / "dir.lisp", "x"), std::system_error);
}
