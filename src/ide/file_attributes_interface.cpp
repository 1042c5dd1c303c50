/*
 * Shows a course file's attributes in a dialog, lets the user edit them and turns them back into
 * metadata on Save. The constructor builds the widgets, fills them from the metadata and connects
 * them last; each edit then passes through fai_change, which enables Save. What can be edited
 * depends on two pieces of state, read_only_ and curr_course_p_, which fai_update_enabled turns
 * into enabled controls and which "Set to current" changes. Both the dependency chooser and Save
 * collect the controls with fai_file_attributes and have the model check the result, so they judge
 * what is on screen rather than what is stored.
 */
#include "ide/file_attributes_interface.h"

#include "ide/file_icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

#include "ide/dependees_interface.h"

namespace ide {

using Kind = model::DependencyProblem::Kind;

// The switch has no default, so a compiler can warn when a new kind lacks a message; the empty
// string after it serves values outside the enumeration.
QString fai_problem_message(const model::DependencyProblem& p) {
  switch (p.kind) {
    case Kind::Cycle: return "The dependencies would form a circle, so the course files could not be loaded.";
    case Kind::FileNotFound:
      return QString("%1 depends on %2, which would not be a file of this course.")
          .arg(QString::fromStdString(p.file), QString::fromStdString(p.missing));
    case Kind::NoPreviousFile:
      return QString("%1 depends on the previous file, but no earlier file of the course would have Automatic load set.")
          .arg(QString::fromStdString(p.file));
  }
  return {};
}

// The list must not be empty, because front() is read at once. The first problem is spelled out
// and the rest are counted: three problems end in "And 2 other problems.", two in "And 1 other
// problem."
QString fai_problems_message(const std::vector<model::DependencyProblem>& problems) {
  const QString first = fai_problem_message(problems.front());
  const std::size_t others = problems.size() - 1;
  if (others == 0) return first;
  return QString("%1\n\nAnd %2 other problem%3.").arg(first).arg(others).arg(others == 1 ? "" : "s");
}

namespace {

// Course and language names are compared without regard to case, so "Lisp" and "lisp" are the
// same.
bool same_text_p(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The field has no parent yet; the layout it is added to gives it one, and with that an owner.
QLineEdit* shown_field(const char* name, const char* title) {
  auto* f = new QLineEdit;
  f->setObjectName(name);
  f->setAccessibleName(title);
  f->setReadOnly(true);
  return f;
}

}  // namespace

FileAttributesInterface::FileAttributesInterface(const QString& file, const model::FileMetadata& metadata,
                                                 model::ReadOnlyReason read_only, QWidget* parent)
    : QDialog(parent),
      VarnixInterface(this),
      file_(file),
      original_(model::file_attributes(metadata)),
      course_info_(model::current_course_info()),
      read_only_(read_only) {
  setObjectName("file-attributes-interface");
  setWindowTitle("File Attributes");
  setAccessibleName("File Attributes");

  icon_ = new QLabel;
  // The file tree's image of a course file, locked when the file is read-only.
  icon_->setPixmap(file_image(read_only_ == model::ReadOnlyReason::None ? "FILE-CODE-BIG" : "FILE-CODE-LOCKED-BIG",
                              VarnixInterface::application_dark_p())
                       .pixmap(32, 32));
  icon_->setAccessibleName("File icon");
  title_ = new QLabel(QFileInfo(file).fileName());
  title_->setObjectName("title");
  // Plain text keeps a file name containing characters such as < from being read as markup.
  title_->setTextFormat(Qt::PlainText);
  QFont title_font = title_->font();
  title_font.setBold(true);
  title_->setFont(title_font);
  auto* head = new QHBoxLayout;
  head->addWidget(icon_);
  head->addWidget(title_, 1);

  year_ = shown_field("year", "Year:");
  course_ = shown_field("course-name", "Name:");
  set_to_current_ = new QPushButton("Set to current");
  set_to_current_->setObjectName("set-to-current");
  set_to_current_->setAccessibleName("Set to current");
  lecture_ = new QComboBox;
  lecture_->setObjectName("lecture");
  lecture_->setAccessibleName("Lecture:");
  auto* course_box = new QGroupBox("Course");
  auto* course_form = new QFormLayout(course_box);
  course_form->addRow("Year:", year_);
  course_form->addRow("Name:", course_);
  course_form->addRow(QString(), set_to_current_);
  course_form->addRow("Lecture:", lecture_);

  language_ = new QComboBox;
  language_->setObjectName("language");
  language_->setAccessibleName("Language:");
  depends_on_ = new QButtonGroup(this);
  auto* radios = new QHBoxLayout;
  // The enumeration values serve as button ids, which is what lets depends_on_choice and
  // depends_on_button convert between the two by a cast.
  const std::pair<DependsOnChoice, const char*> choices[] = {
      {DependsOnChoice::Previous, "Previous"}, {DependsOnChoice::None, "None"}, {DependsOnChoice::Other, "Other"}};
  for (const auto& [choice, label] : choices) {
    auto* b = new QRadioButton(label);
    b->setAccessibleName(label);
    depends_on_->addButton(b, static_cast<int>(choice));
    radios->addWidget(b);
  }
  radios->addStretch(1);
  depends_on_text_ = shown_field("depends-on", "Dependencies");
  choose_ = new QPushButton(QString::fromUtf8("Choose\u2026"));
  choose_->setObjectName("choose-dependees");
  choose_->setAccessibleName("Choose dependencies");
  auto* dependencies = new QHBoxLayout;
  dependencies->addWidget(depends_on_text_, 1);
  dependencies->addWidget(choose_);
  auto_load_ = new QCheckBox("Automatic load");
  auto_load_->setObjectName("auto-load");
  auto_load_->setAccessibleName("Automatic load");
  auto* loading_box = new QGroupBox("Loading");
  auto* loading_form = new QFormLayout(loading_box);
  loading_form->addRow("Language:", language_);
  loading_form->addRow("Depends on:", radios);
  loading_form->addRow(QString(), dependencies);
  loading_form->addRow(QString(), auto_load_);

  save_ = new QPushButton("Save");
  save_->setObjectName("save");
  save_->setAccessibleName("Save");
  save_->setDefault(true);
  // Stays disabled until fai_change reports an edit.
  save_->setEnabled(false);
  cancel_ = new QPushButton("Cancel");
  cancel_->setObjectName("cancel");
  cancel_->setAccessibleName("Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);

  auto* column = new QVBoxLayout(this);
  column->addLayout(head);
  column->addWidget(course_box);
  column->addWidget(loading_box);
  column->addLayout(buttons);

  // Filling from the metadata.
  const QString current_name = course_info_ ? QString::fromStdString(course_info_->name) : QString();
  // The file belongs to the current course when its year is present and equal and the names match
  // without regard to case. With no current course this is false.
  const bool current = course_info_ && original_.year && *original_.year == course_info_->year &&
                       same_text_p(QString::fromStdString(original_.course), current_name);
  fai_set_course(current, original_.lecture);
  if (!original_.depends_on_previous) {
    QStringList names;
    for (const std::string& n : original_.depends_on) names << QString::fromStdString(n);
    set_depends_on(names);
  } else {
    set_depends_on({});
  }
  // setChecked does not emit clicked, so fai_dob_callback does not run here and the enabled state
  // has to be set by hand below.
  depends_on_button(original_.depends_on_previous ? DependsOnChoice::Previous
                    : original_.depends_on.empty() ? DependsOnChoice::None
                                                   : DependsOnChoice::Other)
      ->setChecked(true);
  // Needs curr_course_p_ from fai_set_course and the checked radio button, so it comes after both.
  fai_update_enabled();
  if (original_.year) year_->setText(QString::number(*original_.year));
  course_->setText(QString::fromStdString(original_.course));
  QStringList languages;
  if (course_info_)
    for (const std::string& l : course_info_->languages) languages << QString::fromStdString(l);
  const QString own = QString::fromStdString(original_.language_name);
  // A language that the course does not list is still offered, at the top; otherwise the box could
  // not show it and Save would lose it.
  if (!own.isEmpty() && std::none_of(languages.begin(), languages.end(), [&](const QString& l) { return same_text_p(l, own); }))
    languages.prepend(own);
  language_->addItems(languages);
  // No language name in the metadata stands for the course's main language; fai_file_attributes
  // applies the same rule in reverse.
  const QString selected = own.isEmpty() && course_info_ ? QString::fromStdString(course_info_->main_language) : own;
  // MatchFixedString ignores case. When nothing matches, the index is -1 and the box shows no
  // language, which fai_file_attributes reads as the main one.
  language_->setCurrentIndex(language_->findText(selected, Qt::MatchFixedString));
  auto_load_->setChecked(original_.loadp);

  // activated, clicked and idClicked come from user actions, not from setCurrentIndex or
  // setChecked, so filling the controls by code does not enable Save.
  connect(lecture_, &QComboBox::activated, this, &FileAttributesInterface::fai_change);
  connect(language_, &QComboBox::activated, this, &FileAttributesInterface::fai_change);
  connect(auto_load_, &QCheckBox::clicked, this, &FileAttributesInterface::fai_change);
  connect(depends_on_, &QButtonGroup::idClicked, this, &FileAttributesInterface::fai_dob_callback);
  connect(set_to_current_, &QPushButton::clicked, this, &FileAttributesInterface::fai_set_to_current_course);
  connect(choose_, &QPushButton::clicked, this, &FileAttributesInterface::fai_choose_dependees);
  connect(save_, &QPushButton::clicked, this, &FileAttributesInterface::fai_exit_with_metadata);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  update_element_theme_colors();
}

QRadioButton* FileAttributesInterface::depends_on_button(DependsOnChoice choice) const {
  // The cast holds because the constructor puts nothing but radio buttons into this group.
  return static_cast<QRadioButton*>(depends_on_->button(static_cast<int>(choice)));
}

FileAttributesInterface::DependsOnChoice FileAttributesInterface::depends_on_choice() const {
  const int id = depends_on_->checkedId();
  // checkedId() is -1 while no button is checked; that counts as Previous.
  return id < 0 ? DependsOnChoice::Previous : static_cast<DependsOnChoice>(id);
}

std::optional<long long> FileAttributesInterface::selected_lecture() const {
  const QVariant v = lecture_->currentData();
  // The first entry carries a null value and stands for no lecture.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toLongLong();
}

// Rebuilds the lecture box for the current course or for another one, and selects the given
// lecture in it. Clearing the box loses the selection, so a caller that wants to keep it must read
// it first.
void FileAttributesInterface::fai_set_course(bool current, std::optional<long long> lecture) {
  curr_course_p_ = current;
  lecture_->clear();
  if (current && course_info_) {
    lecture_->addItem(model::no_lecture_label, QVariant());
    // Lectures count from 1 while the labels are indexed from 0, so three labels get the values 1,
    // 2 and 3.
    for (std::size_t i = 0; i < course_info_->lecture_labels.size(); ++i)
      lecture_->addItem(QString::fromStdString(course_info_->lecture_labels[i]), QVariant::fromValue<long long>(i + 1));
  } else {
    // Another course's lectures are not known here: the file's own, as a value.
    lecture_->addItem("NIL", QVariant());
    if (lecture) lecture_->addItem(QString::number(*lecture), QVariant::fromValue<long long>(*lecture));
  }
  // Entry 0, no lecture, is the fallback: lecture 9 in a course with five labels finds no match
  // and ends up there.
  int at = 0;
  // The isValid test matters because a null value converts to 0, which would make lecture 0 match
  // the entry for no lecture.
  if (lecture)
    for (int i = 0; i < lecture_->count(); ++i)
      if (lecture_->itemData(i).isValid() && lecture_->itemData(i).toLongLong() == *lecture) at = i;
  lecture_->setCurrentIndex(at);
}

// Recomputes each control's state from read_only_, curr_course_p_ and the chosen radio button, so
// it must run again after a change to one of them.
void FileAttributesInterface::fai_update_enabled() {
  const bool none = read_only_ == model::ReadOnlyReason::None;
  const bool f = curr_course_p_;
  const bool other = depends_on_choice() == DependsOnChoice::Other;
  year_->setEnabled(none);
  course_->setEnabled(none);
  // Offered when the current course is known and the file is not in it. A read-only reason other
  // than System does not prevent it, since setting the course lifts that reason.
  set_to_current_->setEnabled(read_only_ != model::ReadOnlyReason::System && !f && course_info_.has_value());
  // The choices in these controls come from the current course, so a file of another course has to
  // be moved into it before they open.
  for (QWidget* w : {static_cast<QWidget*>(lecture_), static_cast<QWidget*>(language_), static_cast<QWidget*>(auto_load_)})
    w->setEnabled(none && f);
  for (QAbstractButton* b : depends_on_->buttons()) b->setEnabled(none && f);
  // The list and its button matter for Other alone; under Previous or None the names stay visible
  // but disabled.
  depends_on_text_->setEnabled(none && other && f);
  choose_->setEnabled(none && other && f);
}

// Keeps the list and the text shown for it in step; the list is what gets saved, and the text is
// never parsed back.
void FileAttributesInterface::set_depends_on(const QStringList& names) {
  depends_on_list_ = names;
  depends_on_text_->setText(names.join(", "));
}

void FileAttributesInterface::fai_change() { save_->setEnabled(true); }

void FileAttributesInterface::fai_set_to_current_course() {
  if (!course_info_) return;
  // Read before fai_set_course empties the box. The number is carried over: lecture 4 of the old
  // course becomes lecture 4 of this one, or no lecture if this course has fewer than four.
  const std::optional<long long> before = selected_lecture();
  year_->setText(QString::number(course_info_->year));
  course_->setText(QString::fromStdString(course_info_->name));
  fai_set_course(true, before);
  fai_change();
  // Has to come before fai_update_enabled. Together with curr_course_p_, now true, it opens the
  // lecture, language, loading and dependency controls, and it disables this button.
  read_only_ = model::ReadOnlyReason::None;
  fai_update_enabled();
}

void FileAttributesInterface::fai_dob_callback() {
  fai_update_enabled();
  fai_change();
}

// Collects what Save would write. Without a current course, year and course keep the defaults of
// model::FileAttributes.
model::FileAttributes FileAttributesInterface::fai_file_attributes() const {
  model::FileAttributes a;
  if (course_info_) {
    // Taken from the current course rather than from the two text fields, which the user cannot
    // edit; the attribute controls open only for a file of that course.
    a.year = course_info_->year;
    a.course = course_info_->name;
  }
  a.lecture = selected_lecture();
  const QString language = language_->currentText();
  // The main language is written as no name at all, so a language name is set just for files that
  // differ from it.
  const bool main = language.isEmpty() ||
                    (course_info_ && same_text_p(language, QString::fromStdString(course_info_->main_language)));
  if (!main) a.language_name = language.toStdString();
  a.loadp = auto_load_->isChecked();
  switch (depends_on_choice()) {
    case DependsOnChoice::Previous: a.depends_on_previous = true; break;
    case DependsOnChoice::None: a.depends_on_previous = false; break;
    // The list counts only under Other. Names chosen earlier stay in depends_on_list_ when the
    // user switches to Previous or None, so switching back brings them back.
    case DependsOnChoice::Other:
      a.depends_on_previous = false;
      for (const QString& n : depends_on_list_) a.depends_on.push_back(n.toStdString());
      break;
  }
  return a;
}

void FileAttributesInterface::message(const QString& text) {
  QMessageBox box(QMessageBox::Warning, "VX Varnix", text, QMessageBox::Ok, this);
  box.setObjectName("file-attributes-message");
  // The texts contain file names and exception messages, which must not be taken for rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void FileAttributesInterface::fai_choose_dependees() {
  std::vector<model::DependeeCandidate> candidates;
  try {
    // Asks with the lecture selected in the dialog, even if it has not been saved yet. A failure
    // is shown and the chooser does not open.
    candidates = model::dependee_candidates(file_.toStdString(), selected_lecture());
  } catch (const std::exception& e) {
    return message(QString::fromStdString(e.what()));
  }
  // Copied into the check function, so each attempt in the chooser starts from the same attributes
  // and replaces just the dependencies.
  const model::FileAttributes base = fai_file_attributes();
  // Refuses a choice for hard problems only, by returning their message. The others are let
  // through here, and Save asks about them.
  auto check = [this, base](const QStringList& names) -> std::optional<QString> {
    model::FileAttributes a = base;
    a.depends_on_previous = false;
    a.depends_on.clear();
    for (const QString& n : names) a.depends_on.push_back(n.toStdString());
    std::vector<model::DependencyProblem> hard;
    for (const model::DependencyProblem& p : model::new_dependency_problems(file_.toStdString(), a))
      if (p.hard()) hard.push_back(p);
    if (hard.empty()) return std::nullopt;
    return fai_problems_message(hard);
  };
  // The check function holds this dialog's pointer; the chooser is a local object run by exec(),
  // so it is gone before the dialog can be.
  DependeesInterface chooser(std::move(candidates), depends_on_list_, check, this);
  // Cancelling leaves the earlier list in place and does not count as an edit.
  if (chooser.exec() != QDialog::Accepted || !chooser.result()) return;
  set_depends_on(*chooser.result());
  fai_change();
}

// Checks the dependencies, then converts the attributes to metadata, and closes the dialog when
// both succeed. Each failure shows a message and returns with the dialog still open and the
// entries kept.
void FileAttributesInterface::fai_exit_with_metadata() {
  const model::FileAttributes a = fai_file_attributes();
  std::vector<model::DependencyProblem> problems;
  try {
    problems = model::new_dependency_problems(file_.toStdString(), a);
  } catch (const std::exception& e) {
    return message(QString::fromStdString(e.what()));
  }
  if (!problems.empty()) {
    // One hard problem is enough to stop the save; if there are none, the user may save after
    // confirming.
    const bool hard = std::any_of(problems.begin(), problems.end(), [](const auto& p) { return p.hard(); });
    if (hard) return message(fai_problems_message(problems));
    QMessageBox confirm(QMessageBox::Question, "VX Varnix", fai_problems_message(problems) + "\n\nSave anyway?",
                        QMessageBox::Yes | QMessageBox::No, this);
    confirm.setObjectName("save-anyway");
    confirm.setTextFormat(Qt::PlainText);
    // No is the default, so pressing Enter at once does not save, and closing the box without an
    // answer does not either.
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() != QMessageBox::Yes) return;
  }
  try {
    // Assigned as the last step before accept(), so a refused or failed save leaves result_ as it
    // was.
    result_ = model::file_metadata_from(a);
  } catch (const std::exception& e) {
    return message(QString::fromStdString(e.what()));
  }
  accept();
}

}  // namespace ide
