// The test list and the teacher password, in the course layer: DEFINE-TEST and FIND-TESTS on the
// edge cases a course author meets, and TEACHER-CHECK-PASSWORD against teacher files of every kind.
#include <optional>
#include <string>
#include <vector>

#include "model/courses/course_fixture.h"
#include "model/courses/teacher_bindings.h"
#include "model/courses/teacher_password.h"
#include "model/teacher.h"

using namespace courses_test;

namespace {

// Every test here starts with VX1 of 2025 as the current course, set at lecture 2, and with an
// empty *tests*, so the lists it expects hold its own definitions alone. The password prompt and
// the test list outlive a single test, which is why TearDown clears them before the base class
// takes its own state down.
class TeacherCourse : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    // Three lectures are named but only two released. That gap is what makes teacher mode visible
    // later: the last available lecture is 2 for a student and 3 for a teacher.
    write_plist(2025, "VX1", "(:START-TIME 0 :LAST-LECTURE 2 :LECTURE-NAMES ((1 . \"A\") (2 . \"B\") (3 . \"C\")))");
    lisp("(progn (make-new-current-course :name \"VX1\" :year 2025 :lecture 2) (setf *tests* nil) t)");
  }
  void TearDown() override {
    // The password test installs a lambda that refers to its local case table, so the prompt must
    // not outlive that test.
    courses::set_teacher_password_prompt(nullptr);
    lisp("(progn (setf *tests* nil) (unexport 'language::deftest \"LANGUAGE\") t)");
    CourseTest::TearDown();
  }
};

TEST_F(TeacherCourse, TheFirstDefinitionOfANameWinsAndEveryDefinitionUsesUpANumber) {
  // The counter is compared with its value at the start, because definitions made earlier may
  // already have moved it.
  const long long before = lisp("*test-fun-counter*").to_integer();
  lisp("(define-test 1 1 'a '(= 1 1))");
  lisp("(define-test 1 1 'a '(= 2 2))");      // «a» and «A» read as one symbol: kept out
  lisp("(define-test 1 1 \"b\" '(= 3 3))");
  lisp("(define-test 1 1 \"B\" '(= 4 4))");    // names compare with EQUALP: kept out
  lisp("(define-test 2 1 'c '(= 5 5))");
  // Five calls raise the counter by five although two were kept out, so the numbers of the kept
  // tests have gaps: before+1, before+3 and before+5.
  EXPECT_EQ(lisp("*test-fun-counter*").to_integer(), before + 5);
  EXPECT_EQ(lisp_print("(mapcar #'test-form (reverse *tests*))"), "((= 1 1) (= 3 3) (= 5 5))");
  EXPECT_EQ(lisp_print("(symbol-name (test-fun-name (first *tests*)))"),
            "\"TEST-" + std::to_string(before + 5) + "\"");
  EXPECT_EQ(lisp_print("(package-name (symbol-package (test-fun-name (first *tests*))))"), "\"VX1\"");
}

TEST_F(TeacherCourse, ExamplesComeByTheirLastDefinitionAndGroupsByTheirFirst) {
  for (const char* t : {"(define-test 1 1 't1 't)", "(define-test 2 1 't2 't)", "(define-test 1 2 't3 't)",
                        "(define-test 1 1 't4 't)"})
    lisp(t);
  // Group 1 holds T1 and T4 under example 1 and T3 under example 2. The newest example comes
  // first, and T4 is defined after T3, yet example 2 leads: T4 joins the list that T1 opened.
  EXPECT_EQ(lisp_print("(multiple-value-bind (tests examples) (find-tests 1)"
                       " (list examples (mapcar (lambda (l) (mapcar #'test-example-name l)) tests)))"),
            "((2 1) ((T3) (T1 T4)))");
  // Group 1 got its last test after group 2 did, so ordering by last definition would give (1 2).
  // The first definitions count, newest first.
  EXPECT_EQ(lisp_print("(test-groups)"), "(2 1)");
  EXPECT_EQ(lisp_print("(multiple-value-list (find-tests 3))"), "(NIL NIL)");
}

TEST_F(TeacherCourse, ThePasswordIsCheckedAgainstTheTeacherFile) {
  const std::string salt(courses::kDefaultTeacherPasswordSalt);
  const std::string right = *courses::teacher_password_hash("Žluťoučký kůň", salt);
  const std::string empty = *courses::teacher_password_hash("", salt);
  struct Case {
    std::optional<std::string> file;  // nullopt: no teacher file
    std::optional<std::string> typed;  // nullopt: the dialog is cancelled
    const char* result;
  };
  // The file counts as one Lisp expression that must be a number equal to the hash, so leading
  // zeros and trailing text do no harm. A missing, unreadable or non-numeric file gives NIL, not
  // an error that reaches the caller.
  const std::vector<Case> cases = {
      {right + "\n", "Žluťoučký kůň", "T"},
      {right + " ; anything after the first expression is ignored\n(junk", "Žluťoučký kůň", "T"},
      {"000" + right, "Žluťoučký kůň", "T"},
      {right, "žluťoučký kůň", "NIL"},
      {right, "", "NIL"},
      {right, std::nullopt, "NIL"},
      {empty, "", "T"},  // an empty password is hashed like any other
      {std::nullopt, "Žluťoučký kůň", "NIL"},
      {"", "Žluťoučký kůň", "NIL"},
      {"\"" + right + "\"", "Žluťoučký kůň", "NIL"},  // not a number
      {"-" + right, "Žluťoučký kůň", "NIL"},
      {"(1 2", "Žluťoučký kůň", "NIL"},  // cannot be read
      {"#.(error \"no\")", "Žluťoučký kůň", "NIL"},
  };
  for (const Case& c : cases) {
    // Without this, a case with no file would be checked against the file of the case before it.
    std::filesystem::remove(app_data / "teacher");
    if (c.file) write_file(app_data / "teacher", *c.file);
    courses::set_teacher_password_prompt([&c] { return c.typed; });
    EXPECT_EQ(lisp_print("(turn-on-teacher-mode)"), c.result) << (c.file ? *c.file : "no file");
    EXPECT_EQ(lisp_print("*teacher-mode-p*"), c.result);
    EXPECT_EQ(lisp_print("(last-available-lecture *current-course*)"), std::string(c.result) == "T" ? "3" : "2");
    // A successful case leaves teacher mode on, which would spoil the NIL expected by the next
    // one.
    lisp("(setf *teacher-mode-p* nil)");
  }
}

TEST_F(TeacherCourse, AnotherSaltSettingNeedsItsOwnTeacherFile) {
  write_file(app_data / "teacher", *courses::teacher_password_hash("heslo", courses::kDefaultTeacherPasswordSalt));
  courses::set_teacher_password_prompt([] { return std::optional<std::string>("heslo"); });
  // The salt is part of the hash, so the same password no longer matches the file written with the
  // default salt until that file is written again with the new one.
  lisp("(setf (user-preference-with-default '(\"MODEL\" \"Teacher\") \"Password Salt\") \"jinak\")");
  EXPECT_EQ(lisp_print("(teacher-check-password)"), "NIL");
  write_file(app_data / "teacher", *courses::teacher_password_hash("heslo", "jinak"));
  EXPECT_EQ(lisp_print("(teacher-check-password)"), "T");
  // The fixture's own TearDown does not touch this preference, so the test removes it itself.
  shell::preference_remove({"MODEL", "Teacher"}, "Password Salt");
}

TEST(TeacherHash, DecimalHashesCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Only strings of digits can be equal. The empty string, "12a" and "-1" do not even equal
  // themselves, so a malformed hash matches nothing.
  const std::vector<Case> cases = {{"123", "123", true},   {"0123", "123", true}, {"0", "000", true},
                                   {"123", "124", false},  {"12", "123", false},  {"", "", false},
                                   {"12a", "12a", false},  {"-1", "-1", false}};
  for (const Case& c : cases) EXPECT_EQ(courses::teacher_hash_equal_p(c.a, c.b), c.equal) << c.a << " " << c.b;
  const std::string h = *courses::teacher_password_hash("heslo", "tabul");
  EXPECT_EQ(h, *courses::teacher_password_hash("heslo", "tabul"));
  EXPECT_NE(h, *courses::teacher_password_hash("heslo", "tabum"));
  // A 256-bit number has at most 78 decimal digits. Leading zeros are not guaranteed to be
  // printed, so the bound leaves room for a shorter value.
  EXPECT_GT(h.size(), 60u) << "a 256-bit number";
}

}  // namespace
