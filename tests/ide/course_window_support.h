#pragma once
// The main window on the sample course: the course made current at lecture 3 of this academic
// year from a private mirror, the preferences at their defaults, and the window opened on screen.
#include <QAbstractButton>
#include <QSettings>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "editor_support.h"
#include "ide/ide_interface.h"
#include "ide/varnix_interface.h"
#include "model/course_listener_backend.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "shell/preferences.h"

namespace ide_testing {

class CourseWindowTest : public courses_test::CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    QSettings(QString::fromStdString(shell::preferences_file(shell::product_path(shell::kProduct))),
              QSettings::IniFormat)
        .clear();
    ide::VarnixInterface::apply_application_theme(ide::Theme::Light);
    courses_test::lay_out_sample(root / "served", sync);
    ASSERT_TRUE(courses::add_trusted_library_key(courses_test::demo_public_key()));
    year = std::stoi(courses_test::lisp_print("(current-academic-year)"));
    courses_test::lisp("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
  }
  void TearDown() override {
    window.reset();
    ide::VarnixInterface::apply_application_theme(ide::Theme::Light);
    CourseTest::TearDown();
  }

  QString course_file(const std::string& name) {
    return QString::fromStdString((course_dir(year, "VX1") / "src" / name).string());
  }
  ide::IdeInterface& open(std::optional<QString> file = std::nullopt) {
    window = std::make_unique<ide::IdeInterface>(backend, ide::CourseSummary{"VX1", 3, "Lists"}, file);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(ide_testing::wait_until([&] { return window->shown_p(); }));
    return *window;
  }
  // A click near the left end: a check box takes clicks on its box and text only.
  static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

  int year = 0;
  model::CourseListenerBackend backend;
  std::unique_ptr<ide::IdeInterface> window;
};

}  // namespace ide_testing
