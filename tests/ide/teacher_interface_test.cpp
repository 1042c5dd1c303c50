// Teacher mode as a teacher uses it: a teacher file made by the tool in the application-data
// directory, (teacher) typed into the real listener with the password dialog answered, the
// lectures unlocked and the teacher files mirrored from a real Apache on 127.0.0.1, then the
// teacher window's buttons clicked: the student's solution tested and the Czech report read in
// the listener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <regex>

#include "model/course_listener_backend.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/progress_dialog.h"
#include "progress_abort.h"
#include "ide/teacher_interface.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "net/network.h"
#include "support/apache_fixture.h"
#include "support/child_process.h"
#include "support/temp_env.h"

using namespace courses_test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "Učitelské heslo";

std::string fixture(const std::string& name) {
  return read_file(testing_support::source_dir() / "tests" / "fixtures" / "teacher" / name);
}

// Test function numbers grow with every reload: a report is compared with them masked.
std::string masked(const std::string& text) { return std::regex_replace(text, std::regex("TEST-[0-9]+"), "TEST-#"); }

// The report as the listener shows a string value: in quotes, quotes and backslashes escaped.
std::string readable(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Answers the next password dialog with `password` (nullopt: cancels it) once it is shown.
void answer_password(std::optional<std::string> password, std::string* label = nullptr) {
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [=] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, *attempt);
      return;
    }
    if (label) *label = dialog->labelText().toStdString() + (dialog->textEchoMode() == QLineEdit::Password ? " masked" : "");
    if (password) {
      dialog->setTextValue(QString::fromStdString(*password));
      dialog->accept();
    } else {
      dialog->reject();
    }
  };
  QTimer::singleShot(10, *attempt);
}

class TeacherMode : public CourseTest {
 protected:
  std::optional<testing_support::ApacheServer> apache;
  fs::path mirror;  // the program's own local mirror, where the teacher files go
  std::string year;

  void SetUp() override {
    CourseTest::SetUp();
    lay_out_sample(root / "served", sync);
    ASSERT_TRUE(courses::add_trusted_library_key(demo_public_key()));
    apache.emplace(root / "served");
    shell::set_server_address("127.0.0.1", apache->port());
    net::set_use_network_at_start(true);
    mirror = lisp("(local-sync-path \"\")").to_utf8();
    year = lisp_print("(current-academic-year)");
    lisp("(progn (make-new-current-course :name \"VX1\" :year (current-academic-year) :lecture 3) t)");
    ide::install_teacher_password_dialog();
  }
  void TearDown() override {
    lisp("(progn (unexport '(language::teacher language::deftest) \"LANGUAGE\")"
         " (setf *tests* nil *tests-file* nil *student-file* nil *student-pane* nil *teacher-testing-p* nil) t)");
    CourseTest::TearDown();
  }
  void make_teacher_file(const std::string& password) {
    const std::string command = testing_support::shell_quote(VX_MAKE_TEACHER_FILE_PATH) + " " +
                                testing_support::shell_quote((app_data / "teacher").string());
    testing_support::ChildRun r = testing_support::run_child(command, password + "\n", root);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A file of the student directory with the metadata line of the current course's lecture 3.
  void write_student_file(const std::string& name, const std::string& body) {
    write_file(student / "VX1" / name,
               "#| varnix-plist: (:YEAR " + year + " :COURSE \"VX1\" :LECTURE 3) |#\n" + body);
  }
  // A teacher file with the password, the course's tests and the student's solution (a fixture).
  void lay_out_tests_and_solution(const std::string& solution) {
    make_teacher_file(kPassword);
    write_student_file("tests.lisp", fixture("tests.lisp"));
    write_student_file("student.lisp", fixture(solution));
  }
  // Teacher mode offered at the window's start and unlocked with (teacher) and the password.
  static std::string unlock(ide::IdeInterface& window) {
    ide::teacher_mode_init(window);
    answer_password(kPassword);
    return typed(window, "(teacher)");
  }
  // What the listener shows from the typed input on (course-load messages may come before it).
  static std::string typed(ide::IdeInterface& window, const QString& input) {
    ide::ListenerEditor* listener = window.listener();
    QTest::keyClicks(listener, input);
    QTest::keyClick(listener, Qt::Key_Return);
    const QString text = listener->toPlainText();
    return text.mid(text.lastIndexOf("> " + input) + 2).toStdString();
  }
  static bool teacher_item_shown(ide::IdeInterface& window) {
    QMenu* menu = window.menu("Window");
    Q_EMIT menu->aboutToShow();
    return window.action("Teacher")->isVisible();
  }
};

TEST_F(TeacherMode, WithoutTheTeacherFileTeacherIsAnUndefinedFunction) {
  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, {"VX1", 3, "Lists"});
  ide::teacher_mode_init(window);
  EXPECT_EQ(typed(window, "(teacher)"), "(teacher)\nError: Undefined function TEACHER. \n\n> ");
  EXPECT_FALSE(teacher_item_shown(window));
}

TEST_F(TeacherMode, ThePasswordUnlocksTeacherModeAndTheTeacherWindowTestsTheSolution) {
  make_teacher_file(kPassword);
  write_student_file("tests.lisp", fixture("tests.lisp"));
  write_student_file("student.lisp", fixture("student-wrong.lisp"));
  const std::string solution_before = read_file(student / "VX1" / "student.lisp");

  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, {"VX1", 3, "Lists"});
  window.show();
  ide::teacher_mode_init(window);
  const fs::path teacher_copy = mirror / "courses" / year / "VX1" / "teacher" / "solutions.lisp";

  // Cancelled, wrong: false, nothing unlocked, nothing mirrored.
  std::string label;
  answer_password(std::nullopt, &label);
  EXPECT_EQ(typed(window, "(teacher)"), "(teacher)\nNIL\n\n> ");
  EXPECT_EQ(label, "Enter password: masked");
  answer_password("učitelské heslo");
  EXPECT_EQ(typed(window, "(teacher)"), "(teacher)\nNIL\n\n> ");
  EXPECT_EQ(lisp_print("(last-available-lecture *current-course*)"), "3");
  EXPECT_FALSE(teacher_item_shown(window));
  EXPECT_FALSE(fs::exists(teacher_copy));

  // Right: true, lecture 4 available, the teacher files mirrored, "Teacher" in the window menu.
  answer_password(kPassword);
  EXPECT_EQ(typed(window, "(teacher)"), "(teacher)\nT\n\n> ");
  EXPECT_EQ(lisp_print("(last-available-lecture *current-course*)"), "4");
  EXPECT_TRUE(fs::exists(teacher_copy));
  ASSERT_TRUE(teacher_item_shown(window));

  // One teacher window at most.
  window.action("Teacher")->trigger();
  ide::TeacherInterface* teacher = ide::TeacherInterface::existing();
  ASSERT_NE(teacher, nullptr);
  window.action("Teacher")->trigger();
  EXPECT_EQ(ide::TeacherInterface::existing(), teacher);

  QTest::mouseClick(teacher->init_testing_button(), Qt::LeftButton);
  QComboBox* groups = teacher->test_group_choice();
  ASSERT_EQ(groups->count(), 2);
  EXPECT_EQ(groups->itemText(0).toStdString(), "2");  // the group whose first test came last
  EXPECT_EQ(groups->itemText(1).toStdString(), "1");
  groups->setCurrentIndex(1);

  // "Reset and test" twice: the same report, with new test function numbers.
  const std::string expected = readable(masked(fixture("report-group-1-wrong.txt")));
  std::vector<std::string> reports;
  for (int run = 0; run < 2; ++run) {
    // The rebuild gives the window a fresh listener: what it shows is this run's.
    QTest::mouseClick(teacher->reset_and_test_button(), Qt::LeftButton);
    const std::string out = window.listener()->toPlainText().toStdString();
    const std::size_t at = out.find("\"\n\nPříklad 1");
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t end = out.find('"', out.find("Celkový počet chyb: ", at));
    ASSERT_NE(end, std::string::npos) << out;
    reports.push_back(out.substr(at, end + 1 - at));
    EXPECT_EQ(masked(reports.back()), expected);
  }
  EXPECT_NE(reports[0], reports[1]) << "the second run has new test function numbers";
  EXPECT_EQ(read_file(student / "VX1" / "student.lisp"), solution_before);
  teacher->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TeacherMode, InitTestingWithoutTheStudentFileSaysSo) {
  make_teacher_file(kPassword);
  write_student_file("tests.lisp", fixture("tests.lisp"));
  fs::remove(student / "VX1" / "student.lisp");
  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, {"VX1", 3, "Lists"});
  ide::teacher_mode_init(window);
  answer_password(kPassword);
  ASSERT_EQ(typed(window, "(teacher)"), "(teacher)\nT\n\n> ");
  ide::TeacherInterface* teacher = ide::TeacherInterface::display(window);
  std::string message;
  QTimer::singleShot(50, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message = box->text().toStdString();
      box->accept();
    }
  });
  QTest::mouseClick(teacher->init_testing_button(), Qt::LeftButton);
  EXPECT_EQ(message, "Files \"tests.lisp\" and \"student.lisp\" not found. ");
  EXPECT_EQ(teacher->test_group_choice()->count(), 0);
  teacher->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A teacher whose home folder has Czech letters and spaces: the teacher file is found and read,
// and the teacher window finds the course's tests and the student's solution there.
class TeacherModeInACzechHome : public TeacherMode {
 protected:
  std::string folder_prefix() const override { return "vx-Jiří Novák – domů-"; }
};

TEST_F(TeacherModeInACzechHome, ThePasswordUnlocksTeacherModeAndTheTestsAreFound) {
  lay_out_tests_and_solution("student-wrong.lisp");
  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, {"VX1", 3, "Lists"});
  window.show();
  ASSERT_EQ(unlock(window), "(teacher)\nT\n\n> ");
  EXPECT_EQ(lisp_print("(last-available-lecture *current-course*)"), "4");
  ide::TeacherInterface* teacher = ide::TeacherInterface::display(window);
  QTest::mouseClick(teacher->init_testing_button(), Qt::LeftButton);
  EXPECT_EQ(teacher->test_group_choice()->count(), 2);
  teacher->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TeacherMode, AbortingAnEndlessTestKeepsTheReportOfTheFinishedTests) {
  lay_out_tests_and_solution("student-endless.lisp");
  model::CourseListenerBackend backend;
  ide::IdeInterface window(backend, {"VX1", 3, "Lists"});
  window.show();
  ASSERT_EQ(unlock(window), "(teacher)\nT\n\n> ");
  ide::TeacherInterface* teacher = ide::TeacherInterface::display(window);
  QTest::mouseClick(teacher->init_testing_button(), Qt::LeftButton);
  QComboBox* groups = teacher->test_group_choice();
  groups->setCurrentIndex(groups->findText("1"));
  ASSERT_EQ(groups->currentText().toStdString(), "1");

  // The teacher presses "Abort" once the endless test's dialog is up.
  ide_testing::AbortWhenProgressShows abort_button;
  QTest::mouseClick(teacher->reset_and_test_button(), Qt::LeftButton);
  abort_button.stop();
  ASSERT_TRUE(abort_button.clicked());
  const std::string out = window.listener()->toPlainText().toStdString();
  const std::size_t at = out.find("\"\n\nPříklad 1");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string report = masked(out.substr(at));
  // The finished tests of example 1 are reported, the endless one as aborted, the rest not run.
  EXPECT_NE(report.find("Test SOUCET-PRAZDNEHO (TEST-#): OK \n\nTest \\\"součet tří čísel\\\" (TEST-#): OK \n\nPočet chyb: 0"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Příklad 2\n---------\n\nTest POSLEDNI-JEDNOHO (TEST-#): Přerušeno.\n\nPočet chyb: 1\n\n"
                        "Testování bylo přerušeno, zbylé testy nebyly spuštěny.\n\n---------------------\n\n"
                        "Celkový počet chyb: 1\""),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("POSLEDNI-TRI"), std::string::npos) << report;
  // The listener goes on.
  EXPECT_EQ(typed(window, "(list-sum (list 1 2))"), "(list-sum (list 1 2))\n3\n\n> ");
  teacher->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
