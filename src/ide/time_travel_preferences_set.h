#pragma once
// TIME-TRAVEL-PREFERENCES-SET: the "Time Machine" tab. Pins the course to a chosen academic year,
// course and lecture (a frozen course) or lets it follow the calendar; saving stores the choice
// and the main window is rebuilt on it.
#include <memory>

#include "ide/preferences_set.h"
#include "model/course_choice.h"

class QCheckBox;
class QComboBox;

namespace ide {

class TimeTravelPreferencesSet : public PreferencesSet {
  Q_OBJECT

 public:
  explicit TimeTravelPreferencesSet(QWidget* parent = nullptr);
  ~TimeTravelPreferencesSet() override;

  // Downloads the years and courses behind the progress dialog, then shows the current course.
  void init() override;
  std::optional<bool> save() override;

  QCheckBox* travel_on_checkbox() const { return travel_on_; }
  QComboBox* year_pane() const { return year_; }
  QComboBox* course_pane() const { return course_; }
  QComboBox* lecture_pane() const { return lecture_; }

 private:
  // PI-UPDATE-TIME-PANES from the choice as it is now.
  void update_time_panes();
  // A user change: the choice changes, the panes follow, the window hears of it.
  void user_change(const std::function<void(model::TimeTravelChoice&)>& change);

  std::unique_ptr<model::TimeTravelChoice> choice_;
  QCheckBox* travel_on_ = nullptr;
  QComboBox* year_ = nullptr;
  QComboBox* course_ = nullptr;
  QComboBox* lecture_ = nullptr;
  bool updating_ = false;
};

}  // namespace ide
