// The sample course as the demo serves it: built by tools/build-sample-tree.sh (vx-course build) under the current
// academic year, read through the course operations.
#include <cstdlib>
#include <string>

#include "model/courses/course_fixture.h"
#include "support/temp_env.h"

using namespace courses_test;
namespace fs = std::filesystem;

class SampleCourse : public CourseTest {
 protected:
  int year = 0;
  void SetUp() override {
    CourseTest::SetUp();
    fs::path served = root / "served";
    std::string command = "bash " + (testing_support::source_dir() / "tools" / "build-sample-tree.sh").string() + " '" +
                          served.string() + "' '" VX_BUILD_DIR "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    year = static_cast<int>(lisp("(current-academic-year)").to_integer());
    // The served tree is the mirror; the student files of VX1 are what the mirror copies to the user.
    lisp("(setf *local-sync-root* " + lisp_quote((served / "varnix").string() + "/") + ")");
    fs::copy(served / "varnix" / "courses" / std::to_string(year) / "VX1" / "student", student / "VX1",
             fs::copy_options::recursive);
  }
  std::string y(int offset = 0) const { return std::to_string(year + offset); }
};

TEST_F(SampleCourse, TheCurrentAcademicYearHoldsTheStartedCourses) {
  EXPECT_EQ(lisp_print("(years-with-course :syncp nil)"), "(" + y() + " " + y(-1) + ")");
  EXPECT_EQ(lisp_print("(mapcar #'course-name (year-courses " + y() + " :syncp nil))"), "(\"VX1\" \"VX2\")");
  EXPECT_EQ(lisp_print("(year-course-directories " + y() + ")"), "(\"VX1\" \"VX2\" \"VX3\")");
}

TEST_F(SampleCourse, TheDefaultCourseFollowsTheCalendar) {
  // No preferences: VX1 of the current year, following, at its last released lecture.
  lisp("(defparameter cl-user::*c* (make-course :from-prefs-p t :init-dependency-courses-p t))");
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values cl-user::*c*))"), "(" + y() + " \"VX1\" 3 NIL)");
  EXPECT_EQ(lisp("(course-print-lecture cl-user::*c* (course-lecture cl-user::*c*))").to_utf8(), "03 Lists");
  // A student still set to last year's course is moved on to this year's.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :name \"VX1\" :year " + y(-1) +
                       " :lecture 2 :freezedp nil)))"),
            "(" + y() + " \"VX1\" 3 NIL)");
  // A frozen choice stays in its year, clamped to what is released there; teachers see lecture 4.
  EXPECT_EQ(lisp_print("(course-lecture (make-course :name \"VX2\" :year " + y() + " :lecture 2 :freezedp t))"), "1");
  EXPECT_EQ(lisp_print("(course-lecture (make-course :name \"VX1\" :year " + y(-1) + " :lecture 2 :freezedp t))"), "2");
  lisp("(setf *teacher-mode-p* t)");
  EXPECT_EQ(lisp_print("(course-lecture (make-course :name \"VX1\" :year " + y() + " :lecture 4 :freezedp t))"), "4");
  lisp("(setf *teacher-mode-p* nil)");
  EXPECT_EQ(lisp_print("(mapcar #'course-name (course-dependency-courses (make-course :name \"VX2\" :year " + y() +
                       " :init-dependency-courses-p t)))"),
            "(\"VX1\")");
}

TEST_F(SampleCourse, TheFilesOfTheCurrentLectureAndTheFileOpenedFirst) {
  lisp("(defparameter cl-user::*c* (make-course :name \"VX1\" :year " + y() + " :freezedp nil))");
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-default-files cl-user::*c*))"),
            "(\"03_src.lisp\" \"03_tail_src.lisp\" \"03_after_broken_examples.lisp\" \"03_broken_examples.lisp\" "
            "\"03_missing_examples.lisp\" \"03_circle_a_excercises.lisp\" \"03_circle_b_excercises.lisp\" "
            "\"03_excercises.lisp\" \"homework3.lisp\" \"student.lisp\")");
  EXPECT_EQ(lisp_print("(mapcar #'file-namestring (course-files cl-user::*c* :lecture t))"),
            "(\"syllabus.pdf\" \"utils.lisp\" \"01_lecture.pdf\" \"01_src.lisp\" \"01_examples.lisp\" \"homework1.lisp\" "
            "\"02_lecture.pdf\" \"02_src.lisp\" \"02_examples.lisp\" \"shapes_examples.lisp\" \"03_lecture.pdf\" \"03_src.lisp\" "
            "\"03_tail_src.lisp\" \"03_after_broken_examples.lisp\" \"03_broken_examples.lisp\" "
            "\"03_missing_examples.lisp\" \"03_circle_a_excercises.lisp\" \"03_circle_b_excercises.lisp\" "
            "\"03_excercises.lisp\" \"homework3.lisp\" \"student.lisp\")");
  EXPECT_EQ(lisp_print("(fm-depends-on (cdr (path-with-metadata cl-user::*c* (course-probe-file cl-user::*c* \"03_src\"))))"),
            "(\"utils\" \"02_src\")");
  EXPECT_EQ(lisp_print("(course-file-read-only-p cl-user::*c* (course-local-path cl-user::*c* \"src/notes.lisp\"))"),
            ":COURSE");
  EXPECT_EQ(lisp_print("(multiple-value-bind (c file) (make-new-course) (list (course-name c) (file-namestring file)))"),
            "(\"VX1\" \"student.lisp\")");
}
