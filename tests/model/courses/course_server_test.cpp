// Course lists and property lists mirrored from a real Apache httpd on 127.0.0.1 serving the
// laid-out sample course: each list mirrors its directory one level deep with spare deletion.
#include <cstdlib>
#include <string>

#include "model/courses/course_fixture.h"
#include "net/network.h"
#include "shell/paths.h"
#include "support/apache_fixture.h"
#include "support/temp_env.h"

using namespace courses_test;
namespace fs = std::filesystem;

class CourseServer : public CourseTest {
 protected:
  std::optional<testing_support::ApacheServer> apache;
  fs::path served, mirror;
  int year = 0;

  void SetUp() override {
    CourseTest::SetUp();
    served = root / "served";
    std::string command = "bash " + (testing_support::source_dir() / "tools" / "build-sample-tree.sh").string() + " '" +
                          served.string() + "' '" VX_BUILD_DIR "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    apache.emplace(served);
    shell::set_server_address("127.0.0.1", apache->port());
    net::set_use_network_at_start(true);
    // The real mirror into the program's own local mirror.
    lisp("(setf *local-sync-root* nil *course-mirror-function* '%mirror-with-sync)");
    mirror = lisp("(local-sync-path \"\")").to_utf8();
    fs::remove_all(mirror / "courses");
    year = static_cast<int>(lisp("(current-academic-year)").to_integer());
  }
  std::string y(int offset = 0) const { return std::to_string(year + offset); }
};

TEST_F(CourseServer, ListsAndPropertyListsAreMirroredOneLevelDeep) {
  EXPECT_EQ(lisp_print("(years-with-course)"), "(" + y() + " " + y(-1) + ")");
  EXPECT_TRUE(fs::is_directory(mirror / "courses" / y() ));
  EXPECT_FALSE(fs::exists(mirror / "courses" / y() / "VX1")) << "one level deep only";

  EXPECT_EQ(lisp_print("(mapcar #'course-name (year-courses " + y() + "))"), "(\"VX1\" \"VX2\")");
  EXPECT_TRUE(fs::exists(mirror / "courses" / y() / "VX1" / "plist.lisp"));
  EXPECT_FALSE(fs::exists(mirror / "courses" / y() / "VX1" / "src" / "01_src.lisp")) << "one level deep only";

  // A course that went from the server goes from the mirror at the next listing.
  fs::remove_all(served / "varnix" / "courses" / y() / "VX3");
  EXPECT_EQ(lisp_print("(year-course-directories " + y() + " :syncp t)"), "(\"VX1\" \"VX2\")");
  EXPECT_FALSE(fs::exists(mirror / "courses" / y() / "VX3"));

  // The default course follows the calendar on the mirrored property lists.
  lisp("(clrhash *course-plists*)");
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :from-prefs-p t)))"),
            "(" + y() + " \"VX1\" 3 NIL)");
}

TEST_F(CourseServer, ACourseTheServerDoesNotHaveIsMadeFromTheLocalCopy) {
  // No such year on the server: the course is made all the same, without a property list.
  EXPECT_EQ(lisp_print("(multiple-value-list (course-values (make-course :name \"VX1\" :year " + y(3) + ")))"),
            "(" + y(3) + " \"VX1\" 0 T)");
  EXPECT_EQ(lisp_print("(year-courses " + y(3) + ")"), "NIL");
  EXPECT_EQ(lisp_print("(mapcar #'course-name (year-courses " + y() + "))"), "(\"VX1\" \"VX2\")");
}

TEST_F(CourseServer, WithoutTheServerTheLastMirroredCopyIsUsed) {
  EXPECT_EQ(lisp_print("(mapcar #'course-name (year-courses " + y() + "))"), "(\"VX1\" \"VX2\")");
  apache->stop();
  testing_support::RefusingPort gone;  // its freed port may be another test's server by now
  shell::set_server_address("127.0.0.1", gone.port());
  lisp("(clrhash *course-plists*)");
  EXPECT_EQ(lisp_print("(mapcar #'course-name (year-courses " + y() + "))"), "(\"VX1\" \"VX2\")");
  EXPECT_EQ(lisp_print("(years-with-course)"), "(" + y() + ")");
}
