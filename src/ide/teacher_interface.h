#pragma once
// TEACHER-INTERFACE: the teacher window. "Reset Varnix" makes and loads the course anew, "Init
// testing" opens the course's tests and the student's solution and fills the test groups, "Reset
// and test" reloads the course with the student's current solution and writes the Czech report of
// the chosen group into the main window's listener. One teacher window at most; its actions
// always address the main window recorded at start-up.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ide/varnix_interface.h"

class QComboBox;
class QPushButton;

namespace model::teacher {
class StudentPane;
}

namespace ide {

class IdeInterface;

class TeacherInterface : public QWidget, public VarnixInterface {
  Q_OBJECT

 public:
  explicit TeacherInterface(IdeInterface& main_window);
  ~TeacherInterface() override;

  // DISPLAY-TEACHER-INTERFACE: shows the one teacher window, made on first use, raised later.
  static TeacherInterface* display(IdeInterface& main_window);
  static TeacherInterface* existing();

  QPushButton* reset_button() const { return reset_button_; }
  QPushButton* init_testing_button() const { return init_testing_button_; }
  QComboBox* test_group_choice() const { return test_group_choice_; }
  QPushButton* reset_and_test_button() const { return reset_and_test_button_; }

  // The buttons' callbacks.
  void reset();          // RESET
  void init_testing();   // INIT-TESTING
  void reset_and_test();

 private:
  QPointer<IdeInterface> main_window_;
  QPushButton* reset_button_ = nullptr;
  QPushButton* init_testing_button_ = nullptr;
  QComboBox* test_group_choice_ = nullptr;
  QPushButton* reset_and_test_button_ = nullptr;
  std::unique_ptr<model::teacher::StudentPane> student_pane_;
};

// TEACHER-MODE-INIT while the main window is made: on a computer with a teacher file, the operator
// TEACHER is offered and the main window's "Teacher" item opens the teacher window.
void teacher_mode_init(IdeInterface& main_window);

// The password dialog of TEACHER ("Enter password:", typed characters masked).
void install_teacher_password_dialog();

}  // namespace ide
