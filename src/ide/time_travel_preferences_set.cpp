/*
 * Lets the user pin the course to a year, course and lecture, with a TimeTravelChoice holding the
 * real state and the widgets only mirroring it. A user's action goes through user_change(), which
 * alters the choice, redraws every pane from it and reports the change. The tab stays disabled
 * until init() has made a choice, and save() stores that choice.
 */
#include "ide/time_travel_preferences_set.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <stdexcept>

namespace ide {

TimeTravelPreferencesSet::TimeTravelPreferencesSet(QWidget* parent)
    : PreferencesSet(PreferencesType::TimeTravel, parent) {
  setObjectName("time-travel-preferences-set");
  setAccessibleName("Time Machine");
  travel_on_ = new QCheckBox("Travel to Another Time");
  travel_on_->setObjectName("travel-on");
  travel_on_->setAccessibleName("Travel to Another Time");
  auto combo = [](const char* name, const char* title) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->setAccessibleName(title);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
  };
  year_ = combo("year", "Academic Year:");
  course_ = combo("course", "Course:");
  lecture_ = combo("lecture", "Lecture:");
  auto* choices = new QFormLayout;
  choices->addRow("Academic Year:", year_);
  choices->addRow("Course:", course_);
  choices->addRow("Lecture:", lecture_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(travel_on_);
  column->addLayout(choices);
  column->addStretch(1);
  setEnabled(false);  // until the tab knows the courses

  connect(travel_on_, &QCheckBox::toggled, this,
          [this](bool on) { user_change([on](model::TimeTravelChoice& c) { c.time_travel_change(on); }); });
  // activated comes only from the user, so refilling the combo does not land here. The year is
  // read from the item's data because the visible text is a formatted label.
  connect(year_, &QComboBox::activated, this, [this](int index) {
    const int year = year_->itemData(index).toInt();
    user_change([year](model::TimeTravelChoice& c) { c.year_change(year); });
  });
  connect(course_, &QComboBox::activated, this,
          [this](int index) { user_change([index](model::TimeTravelChoice& c) { c.course_change(index); }); });
  // Rows count from 0 and lectures from 1, so the first row means lecture 1.
  connect(lecture_, &QComboBox::activated, this, [this](int index) {
    user_change([index](model::TimeTravelChoice& c) { c.lecture_change(index + 1); });
  });
}

TimeTravelPreferencesSet::~TimeTravelPreferencesSet() = default;

// If making the choice throws on first use, choice_ stays null and the tab disabled; save() then
// stores nothing.
void TimeTravelPreferencesSet::init() {
  model::TimeTravelChoice::sync_courses();
  try {
    choice_ = std::make_unique<model::TimeTravelChoice>();
    update_time_panes();
    setEnabled(true);
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Warning, "VX Varnix", QString::fromStdString(e.what()), QMessageBox::Ok, window());
    // Plain text keeps markup characters in the message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void TimeTravelPreferencesSet::update_time_panes() {
  const model::TimeTravelState s = choice_->state();
  // setChecked() emits toggled, which leads to user_change(). Without this flag the refill would
  // count as a user's change and start another refill from within itself.
  updating_ = true;
  travel_on_->setChecked(s.frozen);
  year_->clear();
  for (int y : s.years) year_->addItem(QString::fromStdString(model::academic_year_label(y)), y);
  // A year not in the list gives -1, which leaves the combo with no selection.
  year_->setCurrentIndex(year_->findData(s.year));
  course_->clear();
  for (const std::string& name : s.courses) course_->addItem(QString::fromStdString(name));
  course_->setCurrentIndex(s.course_index.value_or(-1));
  lecture_->clear();
  for (const std::string& label : s.lectures) lecture_->addItem(QString::fromStdString(label));
  // With three lectures, lecture 3 selects row 2, while 0 or 4 selects nothing.
  lecture_->setCurrentIndex(s.lecture >= 1 && s.lecture <= lecture_->count() ? s.lecture - 1 : -1);
  // The three choices can be changed only while the course is frozen.
  for (QComboBox* c : {year_, course_, lecture_}) c->setEnabled(s.frozen);
  updating_ = false;
}

void TimeTravelPreferencesSet::user_change(const std::function<void(model::TimeTravelChoice&)>& change) {
  if (updating_ || !choice_) return;
  try {
    change(*choice_);
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Warning, "VX Varnix", QString::fromStdString(e.what()), QMessageBox::Ok, window());
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  // Runs after a failure too, so the panes show what the choice really holds and not the row the
  // user just picked.
  update_time_panes();
  pref_change();
}

// Returns false when there was no choice to store and true once it has been stored.
std::optional<bool> TimeTravelPreferencesSet::save() {
  if (!choice_) return false;
  choice_->store_to_prefs();
  return true;
}

}  // namespace ide
