// The listener widget evaluating through the course: the sample course loaded, keys typed into a
// real ListenerEditor on the offscreen platform, the buffer compared with the listener's layout.
#include <gtest/gtest.h>

#include <QTest>

#include "courses/library_signatures.h"
#include "ide/course_listener_backend.h"
#include "ide/listener_editor.h"
#include "model/courses/course_fixture.h"
#include "model/courses/sample_served.h"

using namespace courses_test;

namespace {

class CourseListener : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    lay_out_sample(root / "served", sync);
    ASSERT_TRUE(model::add_trusted_library_key(demo_public_key()));
    lisp("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  }
  static void type_line(ide::ListenerEditor& listener, const QString& text) {
    QTest::keyClicks(&listener, text);
    QTest::keyClick(&listener, Qt::Key_Return);
  }
};

TEST_F(CourseListener, ReturnEvaluatesThroughTheCourse) {
  ide::CourseListenerBackend backend;
  EXPECT_EQ(backend.course_language_name(), "VX1");
  ide::ListenerEditor listener(backend, "VX1");
  type_line(listener, "(twice 21)");
  type_line(listener, "(+ 1");  // incomplete: the input goes on on the next line
  type_line(listener, "2)");
  type_line(listener, "(twice nil)");
  type_line(listener, "(list * ** ***)");
  EXPECT_EQ(listener.toPlainText().toStdString(),
            "> (twice 21)\n42\n\n"
            "> (+ 1\n2)\n3\n\n"
            "> (twice nil)\nError in function *: NIL is not a NUMBER. \n\n"
            "> (list * ** ***)\n(3 42 NIL)\n\n"
            "> ");
}

}  // namespace
