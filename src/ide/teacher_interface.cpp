/*
 * Runs the teacher's actions on the main window: rebuilding the course, opening and evaluating the
 * tests, and reporting a test run in the listener. teacher_mode_init() hooks display() to the main
 * window's Teacher command, and the buttons made in the constructor call reset(), init_testing()
 * and reset_and_test(). The main window is held by QPointer throughout, so an action does nothing
 * once that window is gone. init_testing() fills the group choice that reset_and_test() reads.
 */
#include "ide/teacher_interface.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QVBoxLayout>

#include "ide/code_editor.h"
#include "ide/ide_interface.h"
#include "model/teacher.h"

namespace ide {
namespace {

// The window deletes itself on close (WA_DeleteOnClose); the QPointer then turns null, and the
// next display() makes a new one.
QPointer<TeacherInterface> the_teacher_interface;

QPushButton* make_button(const QString& title, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setAccessibleName(title);
  return b;
}

}  // namespace

// Made without a parent widget, so it is a top-level window whose lifetime is not tied to the main
// window's.
TeacherInterface::TeacherInterface(IdeInterface& main_window)
    : QWidget(nullptr, Qt::Window), VarnixInterface(this), main_window_(&main_window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Teacher");
  setAccessibleName("Teacher");
  auto* layout = new QVBoxLayout(this);

  auto* buttons = new QWidget(this);  // BUTTON-GROUP: push buttons in a column
  buttons->setAccessibleName("Teacher actions");
  auto* column = new QVBoxLayout(buttons);
  column->setContentsMargins(0, 0, 0, 0);
  reset_button_ = make_button("Reset Varnix", buttons);
  init_testing_button_ = make_button("Init testing", buttons);
  column->addWidget(reset_button_);
  column->addWidget(init_testing_button_);
  layout->addWidget(buttons);

  auto* form = new QFormLayout;
  test_group_choice_ = new QComboBox(this);
  test_group_choice_->setAccessibleName("Test goup:");
  form->addRow("Test goup:", test_group_choice_);
  layout->addLayout(form);

  reset_and_test_button_ = make_button("Reset and test", this);
  layout->addWidget(reset_and_test_button_);
  layout->addStretch();

  connect(reset_button_, &QPushButton::clicked, this, &TeacherInterface::reset);
  connect(init_testing_button_, &QPushButton::clicked, this, &TeacherInterface::init_testing);
  connect(reset_and_test_button_, &QPushButton::clicked, this, &TeacherInterface::reset_and_test);
  resize(280, 160);
}

TeacherInterface::~TeacherInterface() = default;

// The argument counts only when the window is made; later calls raise the existing one, which
// keeps its first main window and its position.
TeacherInterface* TeacherInterface::display(IdeInterface& main_window) {
  if (!the_teacher_interface) {
    the_teacher_interface = new TeacherInterface(main_window);
    // Beside the main window's top right corner, where it hides neither editor nor listener.
    const QRect main = main_window.frameGeometry();
    // With the main window's right edge at 1400 and a width of 280, the left edge lands at 1400 -
    // 280 - 40 = 1080.
    the_teacher_interface->move(main.right() - the_teacher_interface->width() - 40, main.top() + 120);
  }
  the_teacher_interface->show();
  the_teacher_interface->raise();
  the_teacher_interface->activateWindow();
  return the_teacher_interface;
}

// Null before the first display() and after the window has been closed.
TeacherInterface* TeacherInterface::existing() { return the_teacher_interface; }

void TeacherInterface::reset() {
  if (main_window_) main_window_->ide_interface_rebuild();
}

// Finds both files before touching anything, so a missing pair leaves the loaded tests and the
// group choice as they were.
void TeacherInterface::init_testing() {
  if (!main_window_) return;
  std::optional<model::teacher::TestFiles> files = model::teacher::find_test_files();
  if (!files) {
    QMessageBox::information(this, "VX Varnix", "Files \"tests.lisp\" and \"student.lisp\" not found. ");
    return;
  }
  // IDE-INTERFACE-OPEN-TEST-FILES: the tests evaluated from their editor, then the solution opened.
  // The tests file as it is now defines the tests: the list frozen by an earlier test run goes.
  model::teacher::clear_tests();
  // open_file() may give no editor; the evaluation is then skipped and the remaining steps still
  // run.
  if (CodeEditor* tests = main_window_->open_file(QString::fromStdString(files->tests))) tests->handle_eval_buffer();
  main_window_->open_file(QString::fromStdString(files->student));
  // Emptied first, so pressing the button again does not list the groups twice.
  test_group_choice_->clear();
  for (const std::string& group : model::teacher::init_testing())
    test_group_choice_->addItem(QString::fromStdString(group));
}

// Each step needs the one before: the old tests are dropped, the course is rebuilt, the student's
// file is opened, and the tests are loaded and run. A failed rebuild ends it before any test is
// loaded.
void TeacherInterface::reset_and_test() {
  if (!main_window_) return;
  model::teacher::clear_tests();
  if (!main_window_->ide_interface_rebuild()) return;
  // REBUILD-AND-SET-STUDENT-PANE: the report goes to the listener of the student's file.
  if (std::optional<model::teacher::TestFiles> files = model::teacher::find_test_files())
    main_window_->open_file(QString::fromStdString(files->student));
  QPointer<IdeInterface> window = main_window_;
  // The callback holds its own weak pointer to the main window instead of this, so output arriving
  // after that window is gone is dropped. Each run replaces the previous StudentPane.
  student_pane_ = std::make_unique<model::teacher::StudentPane>([window](const model::OutputItem& item) {
    if (window) window->write_to_listener(item.texts, item.kind);
  });
  // An aborted load ends here, so no group runs on tests loaded only in part.
  if (student_pane_->make_and_load_tests() == model::EvalStatus::Aborted) return;
  student_pane_->run_tests(test_group_choice_->currentText().toStdString());
}

// Sets the hook only when the model reports teacher mode. The hook keeps a weak pointer, as it may
// outlive the window.
void teacher_mode_init(IdeInterface& main_window) {
  if (!model::teacher::teacher_mode_init()) return;
  QPointer<IdeInterface> window(&main_window);
  main_window.set_command_hook(CommandId::Teacher, [window] {
    if (window) TeacherInterface::display(*window);
  });
}

void install_teacher_password_dialog() {
  // Cancel returns nullopt, which the caller can tell from an empty password that was accepted.
  model::teacher::set_password_prompt([]() -> std::optional<std::string> {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle("VX Varnix");
    dialog.setLabelText("Enter password:");
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setAccessibleName("Enter password:");
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::string password = dialog.textValue().toStdString();
    dialog.setTextValue(QString());
    return password;
  });
}

}  // namespace ide
