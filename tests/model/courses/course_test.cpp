// Courses: creation and initialisation, the per-course class, following the calendar, lectures and
// their clamping, academic years, the year and course lists, places and the current course.
#include <ctime>
#include <string>
#include <vector>

#include "model/courses/course_fixture.h"

using namespace courses_test;

namespace {

// Both times are text because they are spliced into the Lisp source of a property list and are
// never computed with in C++.
const char* const kPast = "0";                 // universal time 0: 1900
const char* const kFuture = "99999999999";     // far in the future

// Makes the text of a property list for a course that has already started: started(":LAST-LECTURE
// 9") gives (:START-TIME 0 :LAST-LECTURE 9). The rest goes in as it stands, so the caller must
// balance its parentheses and write strings with their quotes.
std::string started(const std::string& rest) { return std::string("(:START-TIME ") + kPast + " " + rest + ")"; }

}  // namespace

// A plain TEST without the fixture: no private folder is made and no course state is reset, so the
// forms here should stay with pure time functions.
TEST(AcademicYear, SeptemberStartsTheAcademicYear) {
  // The fields stand in calendar order for reading; ENCODE-UNIVERSAL-TIME wants them from the
  // second upwards, so the loop below puts them in another order.
  struct Case { int day, month, year, hour, minute, second, academic; };
  const std::vector<Case> cases = {
      {31, 8, 2025, 23, 59, 59, 2024}, {1, 9, 2025, 0, 0, 0, 2025}, {1, 1, 2026, 12, 0, 0, 2025},
      {31, 12, 2025, 12, 0, 0, 2025},  {15, 6, 2026, 12, 0, 0, 2025}, {30, 9, 2000, 12, 0, 0, 2000},
  };
  for (const Case& c : cases) {
    // No time zone is passed, so Lisp takes the fields as local time. The step from 2024 to 2025
    // between 31 August 23:59:59 and 1 September 0:00:00 is thus checked in the machine's own
    // zone.
    std::string form = "(utils::academic-year-of-time (encode-universal-time " + std::to_string(c.second) + " " +
                       std::to_string(c.minute) + " " + std::to_string(c.hour) + " " + std::to_string(c.day) +
                       " " + std::to_string(c.month) + " " + std::to_string(c.year) + "))";
    EXPECT_EQ(lisp(form).to_integer(), c.academic) << form;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900. March 2026 has tm_mon 2 and tm_year 126, so 3 is
  // below 9 and the result is 126 + 1899 = 2025; September 2026 gives 126 + 1900 = 2026.
  int expected = local.tm_mon + 1 >= 9 ? local.tm_year + 1900 : local.tm_year + 1899;
  // The single colon reads the name only if UTILS exports it; the unqualified call after it checks
  // that the same function is reachable from MODEL, where lisp() evaluates.
  EXPECT_EQ(lisp("(utils:current-academic-year)").to_integer(), expected);
  EXPECT_EQ(lisp("(current-academic-year)").to_integer(), expected);
}

// Adds nothing to the fixture but the suite name. Each test starts with an empty mirror, no mirror
// function and no cached property lists, so a course has only the properties its test writes.
class Courses : public CourseTest {};

TEST_F(Courses, ACourseWithoutSourcesKeepsTheInitialValuesAndGetsItsOwnClass) {
  // No plist.lisp: no lectures, so the frozen initial lecture 1 is clamped to 0.
  lisp("(defparameter cl-user::*c* (make-course))");
  // COURSE-VALUES returns year, name, lecture and frozen flag, in that order. Without
  // :FROM-PREFS-P the year is the fixed default 2024, not the current academic year.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values cl-user::*c*))"), "(2024 \"VX1\" 0 T)");
  // lisp_print binds *PACKAGE* to MODEL, so the missing package prefix also shows that the class
  // name is a symbol accessible in MODEL.
  EXPECT_EQ(lisp_print("(class-name (class-of cl-user::*c*))"), "VX1");
  // The class belongs to the name alone: VX1 of 2024 and VX1 of 2025 share one class object.
  EXPECT_EQ(lisp_print("(eq (class-of cl-user::*c*) (class-of (make-course :year 2025)))"), "T");
  EXPECT_EQ(lisp_print("(subtypep (class-of cl-user::*c*) 'course)"), "T");
  EXPECT_EQ(lisp("(prin1-to-string cl-user::*c*)").to_utf8(), "#<VX1 2024/VX1>");
  // A plain MAKE-INSTANCE course keeps the COURSE class.
  EXPECT_EQ(lisp_print("(class-name (class-of (make-instance 'course)))"), "COURSE");
}

TEST_F(Courses, KeywordsOverridePreferencesAndTheFrozenFlagOnlyWhenGiven) {
  write_plist(2023, "LOGIC", started(":LAST-LECTURE 9"));
  write_plist(2023, "VX2", started(":LAST-LECTURE 9"));
  // Stores a frozen lecture 4, well below the last lecture 9, so the checks can tell a stored
  // lecture from one reached by following the calendar.
  lisp("(course-store-to-prefs (make-course :name \"LOGIC\" :year 2023 :lecture 4 :freezedp t))");
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :from-prefs-p t)))"), "(2023 \"LOGIC\" 4 T)");
  // An empty :LECTURE counts as not given, so the stored 4 stays, while the given name replaces
  // LOGIC. The year and the frozen flag still come from the preferences.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :from-prefs-p t :name \"VX2\" "
                       ":lecture \"\")))"),
            "(2023 \"VX2\" 4 T)");
  // Not frozen: the course follows the calendar to its last lecture.
  EXPECT_EQ(lisp_print("(course-lecture (make-course :from-prefs-p t :freezedp nil))"), "9");
  // :FROM-COURSE wins over the preferences.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :from-prefs-p t "
                       ":from-course (make-course :name \"VX2\" :year 2023 :lecture 2))))"),
            "(2023 \"VX2\" 2 T)");
  // Without preferences stored, the defaults apply: the current academic year, "VX1", not frozen.
  clear_course_preferences();
  // The year is compared inside Lisp instead of printed, so the expected text does not depend on
  // the day the test runs.
  EXPECT_EQ(lisp_print("(let ((c (make-course :from-prefs-p t))) (list (= (course-year c) "
                       "(current-academic-year)) (course-name c) (course-freezed-p c)))"),
            "(T \"VX1\" NIL)");
}

TEST_F(Courses, LecturesAreClampedToTheLastReleasedOneOutsideTeacherMode) {
  // The names run past the last released lecture and leave gaps: 5 is the limit for students, 12
  // the greatest named lecture, and 2 has no name.
  write_plist(2025, "VX1", started(":LAST-LECTURE 5 :LECTURE-NAMES ((1 . \"Intro\") (3 . \"Lists\") "
                                   "(7 . \"Trees\") (12 . \"Macros\"))"));
  struct Case { const char* args; bool teacher; int lecture; };
  const std::vector<Case> cases = {
      {":lecture 2 :freezedp nil", false, 5},  // following: moves on to the last released lecture
      {":lecture 2 :freezedp t", false, 2},    // frozen below the last lecture: stays
      {":lecture 7 :freezedp t", false, 5},    // frozen above it: lowered
      {":lecture 7 :freezedp t", true, 7},     // teacher mode: lectures named up to 12 are available
      {":lecture 20 :freezedp t", true, 12},
      {":lecture 7 :freezedp nil", true, 5},   // following still means the last released lecture
  };
  // Teacher mode is a global that MAKE-COURSE consults, so it is set before each course is made.
  // Lecture 20 shows the upper limit in teacher mode: it is lowered to 12, the greatest named
  // lecture, not to 5.
  for (const Case& c : cases) {
    lisp(std::string("(setf *teacher-mode-p* ") + (c.teacher ? "t" : "nil") + ")");
    EXPECT_EQ(lisp(std::string("(course-lecture (make-course :name \"VX1\" :year 2025 ") + c.args + "))")
                  .to_integer(),
              c.lecture)
        << c.args << (c.teacher ? " (teacher mode)" : "");
  }
  // The last case leaves teacher mode on; the checks below are meant for a student's course.
  lisp("(setf *teacher-mode-p* nil)");
  // Without :FREEZEDP the course stays at lecture 3 instead of moving on to 5, since a new course
  // is frozen by default.
  lisp("(defparameter cl-user::*c* (make-course :name \"VX1\" :year 2025 :lecture 3))");
  EXPECT_EQ(lisp("(lecture-title cl-user::*c*)").to_utf8(), "Lists");
  // A lecture without an entry in :LECTURE-NAMES has an empty title, not NIL, so the result can be
  // used as a string.
  EXPECT_EQ(lisp("(lecture-title cl-user::*c* 2)").to_utf8(), "");
  EXPECT_EQ(lisp("(course-print-lecture cl-user::*c* 3)").to_utf8(), "03 Lists");
  // Printing does not clamp: lecture 12 gets its title though only 5 are released. Numbers are
  // padded to two digits, as "03" above shows.
  EXPECT_EQ(lisp("(course-print-lecture cl-user::*c* 12)").to_utf8(), "12 Macros");
  EXPECT_EQ(lisp("(course-print-lecture cl-user::*c* nil)").to_utf8(), "No Lecture");
  // Without :LAST-LECTURE the greatest named lecture is the last one.
  write_plist(2025, "NAMED", started(":LECTURE-NAMES ((1 . \"A\") (4 . \"B\"))"));
  // The names are 1 and 4, so the last lecture is the greatest number, 4, and not the count of
  // names, 2.
  EXPECT_EQ(lisp("(last-lecture (make-course :name \"NAMED\" :year 2025))").to_integer(), 4);
}

TEST_F(Courses, AFollowingCourseMovesAlongTheChainOfStartedSuccessors) {
  // Each property list names its successor by name and year together, so a link may keep the name
  // and change the year, or change both.
  write_plist(2023, "VX1", started(":LAST-LECTURE 12 :NEXT-COURSE \"VX1\" :NEXT-COURSE-YEAR 2024"));
  write_plist(2024, "VX1", started(":LAST-LECTURE 10 :NEXT-COURSE \"VXA\" :NEXT-COURSE-YEAR 2025"));
  write_plist(2025, "VXA", started(":LAST-LECTURE 3 :NEXT-COURSE \"VXB\" :NEXT-COURSE-YEAR 2026"));
  // The end of the chain: VXB is named as a successor, but its start lies in the future, so it
  // must not be entered.
  write_plist(2026, "VXB", std::string("(:START-TIME ") + kFuture + " :LAST-LECTURE 1)");
  // The walk goes from 2023/VX1 to 2024/VX1 to 2025/VXA and stops before VXB. The given lecture 1
  // is dropped for 3, the last lecture of the course it ends at.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :name \"VX1\" :year 2023 :lecture 1 "
                       ":freezedp nil)))"),
            "(2025 \"VXA\" 3 NIL)");
  // The course takes the successor's class and property list as it becomes it.
  EXPECT_EQ(lisp_print("(let ((c (make-course :name \"VX1\" :year 2023 :freezedp nil))) "
                       "(list (class-name (class-of c)) (getf (course-plist c) :last-lecture)))"),
            "(VXA 3)");
  // A frozen course stays where it is.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :name \"VX1\" :year 2023 :lecture 4 "
                       ":freezedp t)))"),
            "(2023 \"VX1\" 4 T)");
  // LAST-COURSE of a course at its last lecture without a started successor is the course itself.
  EXPECT_EQ(lisp_print("(let ((c (make-course :name \"VXA\" :year 2025 :lecture 3))) (eq c (last-course c)))"), "T");
}

TEST_F(Courses, SuccessorAndDependencyCyclesEnd) {
  // PING and PONG name each other both as successor and as dependency, so a walk that did not
  // notice its starting point would run forever and the test would hang instead of failing.
  write_plist(2025, "PING", started(":LAST-LECTURE 2 :NEXT-COURSE \"PONG\" :NEXT-COURSE-YEAR 2025 "
                                    ":DEPENDENCY-COURSES ((:NAME \"PONG\" :YEAR 2025))"));
  write_plist(2025, "PONG", started(":LAST-LECTURE 4 :NEXT-COURSE \"PING\" :NEXT-COURSE-YEAR 2025 "
                                    ":DEPENDENCY-COURSES ((:NAME \"PING\" :YEAR 2025))"));
  // Following takes one step to PONG and ends there, as the next successor would be PING again.
  EXPECT_EQ(lisp_print("(course-name (make-course :name \"PING\" :year 2025 :freezedp nil))"), "\"PONG\"");
  // The frozen PING stays itself and lists PONG once; the dependency of PONG back on PING does not
  // put PING into its own list.
  EXPECT_EQ(lisp_print("(mapcar #'course-name (course-dependency-courses (make-course :name \"PING\" :year 2025 "
                       ":init-dependency-courses-p t)))"),
            "(\"PONG\")");
}

TEST_F(Courses, DependencyCoursesAreFoundByTheirClass) {
  // The dependency entry carries more than name and year. :RENAME-FILES must reach the dependency
  // course, and the extra key :COLOUR must not keep that course from being made.
  write_plist(2025, "MAIN", started(":LAST-LECTURE 3 :DEPENDENCY-COURSES ((:NAME \"BASE\" :YEAR 2025 "
                                    ":RENAME-FILES ((\"old\" . \"new\")) :COLOUR :RED))"));
  write_plist(2025, "BASE", started(":LAST-LECTURE 8"));
  lisp("(set-current-course (make-course :name \"MAIN\" :year 2025 :lecture 3 :init-dependency-courses-p t))");
  // The argument is a class name, not a string: the reader turns base into BASE, the class made
  // for the dependency course.
  EXPECT_EQ(lisp_print("(course-name (current-course 'base))"), "\"BASE\"");
  EXPECT_EQ(lisp_print("(course-rename-files (current-course 'base))"), "((\"old\" . \"new\"))");
  EXPECT_EQ(lisp_print("(course-freezed-p (current-course 'base))"), "T");
  EXPECT_EQ(lisp_print("(eq (current-course 'main) (current-course))"), "T");
  // A dependency course starts at the initial lecture 1 and, being frozen, does not move on to its
  // last lecture 8. The lecture 3 of MAIN has no effect on it.
  EXPECT_EQ(lisp_print("(current-lecture 'base)"), "1");
  // The symbol appears in upper case because the reader upcases it. Only this part of the message
  // is compared, so text around it may vary.
  EXPECT_NE(lisp_error("(current-course 'nowhere)").find("Could not find course of type NOWHERE. "),
            std::string::npos);
}

TEST_F(Courses, ANewCurrentCourseReplacesTheOldOneInOrder) {
  write_plist(2025, "NEWC", started(":LAST-LECTURE 2"));
  // The old course has its package; events record what each step sees.
  lisp("(progn (set-current-course (make-course :name \"OLDC\" :year 2025))"
       " (make-course-packages *current-course*) (make-course :name \"NEWC\" :year 2025))");
  // The COURSE-LOAD method specialises on the class NEWC, so that class must exist first; the
  // MAKE-COURSE in the form above creates it. The :BEFORE method records whether the old package
  // and current course still exist when the new course is initialised.
  lisp("(progn (defparameter cl-user::*events* nil)"
       " (defmethod course-init-from-args :before ((c course) &key name &allow-other-keys)"
       "   (when (equal name \"NEWC\") (push (list :creating (and (find-package \"OLDC\") t)"
       "                                         (and *current-course* t)) cl-user::*events*)))"
       " (defmethod course-load ((c newc))"
       "   (push (list :loading (eq *current-course* c)) cl-user::*events*))"
       " t)");
  lisp("(defparameter cl-user::*new* (make-new-current-course :name \"NEWC\" :year 2025 :lecture 2))");
  // PUSH puts the newest event first, hence the REVERSE. The old package and the current course
  // must be gone before the new course is initialised, and the new course must already be current
  // when it is loaded.
  EXPECT_EQ(lisp_print("(reverse cl-user::*events*)"), "((:CREATING NIL NIL) (:LOADING T))");
  EXPECT_EQ(lisp_print("(eq *current-course* cl-user::*new*)"), "T");
  EXPECT_EQ(lisp_print("(course-dependency-courses cl-user::*new*)"), "NIL");
  // MAKE-NEW-COURSE gives no file to open for a lecture without default files.
  EXPECT_EQ(lisp_print("(multiple-value-bind (c file) (make-new-course :name \"NEWC\" :year 2025) "
                       "(list (course-name c) file))"),
            "(\"NEWC\" NIL)");
  // The :BEFORE method is specialised on COURSE and lives in the running Lisp image, so without
  // its removal it would still run for courses made in later tests of the same process.
  lisp("(remove-method #'course-init-from-args (find-method #'course-init-from-args '(:before) "
       "(list (find-class 'course))))");
}

TEST_F(Courses, CourseNamesThatAreNotOneComponentOrClashAreRefused) {
  // A bad name keeps the default; names of system packages or classes keep the plain class and
  // the package is never deleted.
  EXPECT_EQ(lisp_print("(course-name (make-course :name \"../etc\" :year 2025))"), "\"VX1\"");
  // The slash would make two path components, and a course must be exactly one directory below its
  // year.
  EXPECT_EQ(lisp_print("(course-name (make-course :name \"a/b\" :year 2025))"), "\"VX1\"");
  // A year must be a number; the string is not converted, and the default 2024 stays.
  EXPECT_EQ(lisp_print("(course-year (make-course :year \"2025\"))"), "2024");
  EXPECT_EQ(lisp_print("(class-name (class-of (make-course :name \"LIST\" :year 2025)))"), "COURSE");
  // The clash is found although the name is given in lower case.
  EXPECT_EQ(lisp_print("(class-name (class-of (make-course :name \"file-metadata\" :year 2025)))"), "COURSE");
  // MODEL is the package every form of these tests is read in, so deleting it along with the
  // course would break all later evaluation.
  lisp("(progn (set-current-course (make-course :name \"MODEL\" :year 2025)) (delete-current-course))");
  EXPECT_EQ(lisp_print("(and (find-package \"MODEL\") t)"), "T");
  // A successor whose name would leave the mirror is not followed.
  write_plist(2025, "SAFE", started(":LAST-LECTURE 1 :NEXT-COURSE \"../..\" :NEXT-COURSE-YEAR 2025"));
  // The course still follows the calendar, as the NIL shows; only the step to the successor is
  // refused.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :name \"SAFE\" :year 2025 :freezedp nil)))"),
            "(2025 \"SAFE\" 1 NIL)");
  // Dependency courses and successors without a usable name or year are left out.
  write_plist(2025, "DEPS", started(":LAST-LECTURE 1 :NEXT-COURSE \"VX1\" :NEXT-COURSE-YEAR 99999 "
                                    ":DEPENDENCY-COURSES ((:NAME \"../x\" :YEAR 2025) (:NAME \"BASE\") "
                                    "(:NAME \"BASE\" :YEAR 2025))"));
  // Of the three entries the first has a name with a slash and the second no year, so only the
  // third becomes a course. The successor has a usable name but year 99999, so the course stays
  // DEPS.
  EXPECT_EQ(lisp_print("(let ((c (make-course :name \"DEPS\" :year 2025 :freezedp nil :init-dependency-courses-p t)))"
                       " (list (course-name c) (mapcar #'course-name (course-dependency-courses c))))"),
            "(\"DEPS\" (\"BASE\"))");
}

TEST_F(Courses, CourseEqualityIgnoresTheCaseOfNames) {
  EXPECT_EQ(lisp_print("(course-equal-p (make-course :name \"vx1\" :year 2025) (make-course :name \"VX1\" :year 2025))"),
            "T");
  // The year counts as well: equal names in different years are different courses, although they
  // share a class.
  EXPECT_EQ(lisp_print("(course-equal-p (make-course :name \"VX1\" :year 2024) (make-course :name \"VX1\" :year 2025))"),
            "NIL");
}

TEST_F(Courses, TheYearListHoldsNumberedYearsUpToTheCurrentOneNewestFirst) {
  // All years are taken relative to the current one, so the expected list holds whenever the test
  // runs.
  int current = static_cast<int>(lisp("(current-academic-year)").to_integer());
  // The directories are made out of order, so the order of the result must come from sorting. Next
  // year, "drafts" and "2024x" must drop out; reading only the leading digits of the last would
  // wrongly yield 2024.
  for (const std::string& d : {std::to_string(current - 2), std::to_string(current), std::to_string(current - 1),
                               std::to_string(current + 1), std::string("drafts"), std::string("2024x")})
    std::filesystem::create_directories(sync / "courses" / d);
  // The name is a valid past year, so only the check for a directory can keep it out of the list.
  write_file(sync / "courses" / "1999", "a file, not a year directory");
  EXPECT_EQ(lisp_print("(years-with-course :syncp nil)"),
            "(" + std::to_string(current) + " " + std::to_string(current - 1) + " " + std::to_string(current - 2) + ")");
}

TEST_F(Courses, YearCoursesListStartedCoursesInNameOrderAndCacheThem) {
  // Lower-case b is there to test the sort: by character code it would come after C and NOPLIST,
  // but the expected order ignores case.
  write_plist(2025, "b", started(":LAST-LECTURE 1"));
  write_plist(2025, "A", started(":LAST-LECTURE 1"));
  write_plist(2025, "C", std::string("(:START-TIME ") + kFuture + ")");
  std::filesystem::create_directories(course_dir(2025, "NOPLIST"));
  // This level lists bare directories, so the course that has not started and the one without a
  // property list both appear; YEAR-COURSES below drops them.
  EXPECT_EQ(lisp_print("(year-course-directories 2025)"), "(\"A\" \"b\" \"C\" \"NOPLIST\")");
  // YEAR-COURSES returns the list and its cache as two values; both are kept in variables so that
  // later forms can pass the cache back.
  lisp("(progn (defvar cl-user::*list*) (defvar cl-user::*cache*)"
       " (multiple-value-setq (cl-user::*list* cl-user::*cache*) (year-courses 2025 :syncp nil)))");
  EXPECT_EQ(lisp_print("(mapcar #'course-name cl-user::*list*)"), "(\"A\" \"b\")");
  // The second element of each key is the course name. Hash tables have no defined order, so the
  // names are sorted before the comparison.
  EXPECT_EQ(lisp_print("(sort (loop for k being the hash-keys of cl-user::*cache* collect (second k)) #'string<)"),
            "(\"A\" \"b\")");
  // The cache is used on the next call: the same course objects come back.
  EXPECT_EQ(lisp_print("(every #'eq cl-user::*list* (year-courses 2025 :syncp nil :cache cl-user::*cache*))"), "T");
  // Listed courses are frozen, so an old course in the list is not replaced by its successor.
  EXPECT_EQ(lisp_print("(course-freezed-p (first cl-user::*list*))"), "T");
  // A course that has not started gives NIL here too, even when asked for by name.
  EXPECT_EQ(lisp_print("(make-or-get-course-list 2025 \"C\" cl-user::*cache*)"), "NIL");
}

TEST_F(Courses, ThePlacesOfACourse) {
  // The two courses differ only in the year, which the last check of this test relies on.
  lisp("(progn (defparameter cl-user::*a* (make-course :name \"VX1\" :year 2025))"
       " (defparameter cl-user::*b* (make-course :name \"VX1\" :year 2024)))");
  EXPECT_EQ(lisp("(namestring (course-subpath cl-user::*a* \"src/a.lisp\"))").to_utf8(), "courses/2025/VX1/src/a.lisp");
  EXPECT_EQ(lisp("(namestring (course-local-path cl-user::*a* \"plist.lisp\"))").to_utf8(),
            (sync / "courses/2025/VX1/plist.lisp").string());
  // The server part comes from *REMOTE-ROOT-OVERRIDE*, which the fixture sets.
  EXPECT_EQ(lisp("(course-remote-path cl-user::*a*)").to_utf8(), "http://127.0.0.1:8080/varnix/courses/2025/VX1/");
  EXPECT_EQ(lisp("(course-student-remote-path cl-user::*a*)").to_utf8(),
            "http://127.0.0.1:8080/varnix/courses/2025/VX1/student/");
  // The student's place leaves out the year, unlike the mirror path, so files of VX1 from 2024 and
  // 2025 share one folder, as the last check confirms.
  EXPECT_EQ(lisp("(namestring (course-student-subpath cl-user::*a* \"x.lisp\"))").to_utf8(), "VX1/x.lisp");
  // A Lisp directory name ends with a slash, which the C++ path lacks, so it is added for the
  // comparison.
  EXPECT_EQ(lisp("(namestring (course-student-local-path cl-user::*a*))").to_utf8(), (student / "VX1").string() + "/");
  EXPECT_EQ(lisp_print("(equal (course-student-local-path cl-user::*a*) (course-student-local-path cl-user::*b*))"), "T");
}

TEST_F(Courses, TheMirrorIsAskedForEachDirectoryBeforeItIsListed) {
  write_plist(2025, "VX1", started(":LAST-LECTURE 1"));
  // The function only records its arguments and fetches nothing; the property list written above
  // stands in the mirror already.
  lisp("(progn (defparameter cl-user::*mirrored* nil)"
       " (setf *course-mirror-function* (lambda (dir &key depth delete-spare-p)"
       "   (push (list dir depth delete-spare-p) cl-user::*mirrored*))) t)");
  // Four calls must leave three records: one for the year list, one for the courses of 2025 and
  // one for VX1. The second MAKE-COURSE adds none, as "vx1" finds the property list already
  // fetched for "VX1".
  lisp("(progn (years-with-course) (year-course-directories 2025 :syncp t) (make-course :name \"VX1\" :year 2025)"
       " (make-course :name \"vx1\" :year 2025))");
  // The property list is fetched once per course, whatever the case of its name.
  EXPECT_EQ(lisp_print("(reverse cl-user::*mirrored*)"),
            "((\"courses/\" 1 T) (\"courses/2025/\" 1 T) (\"courses/2025/VX1/\" 1 T))");
}
