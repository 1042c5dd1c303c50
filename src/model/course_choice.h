#pragma once
// The choice of academic year, course and lecture for the "Time Machine" tab, and making the
// chosen course current for a rebuild of the main window. The windows see plain data only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

// "~s/~s": the year, a slash and (year + 1) modulo 100 without a leading zero ("2025/26", "2008/9").
std::string academic_year_label(int year);

struct TimeTravelState {
  bool frozen = false;
  std::vector<int> years;
  int year = 0;
  std::vector<std::string> courses;  // the chosen year's course names
  std::optional<int> course_index;   // the chosen course among them
  std::vector<std::string> lectures; // labels of lectures 1 .. last available
  int lecture = 1;
};

// One opening of the tab: the choice table, dropped with the object. Every call may throw
// embedded::LispError with the course layer's message.
class TimeTravelChoice {
 public:
  // Starts from the current course (or the course of the preferences when there is none).
  TimeTravelChoice();
  ~TimeTravelChoice();
  // Brings the local copy of all years and courses up to date behind the progress dialog
  // ("Downloading courses…"); errors are logged by the run, not thrown.
  static void sync_courses();

  TimeTravelState state() const;
  void time_travel_change(bool on);
  void year_change(int year);
  void course_change(int index);
  void lecture_change(int lecture);
  // PREF-SAVE: the chosen course into the preferences.
  void store_to_prefs();

 private:
  struct Table;  // the Lisp choice table, held GC-visibly
  std::unique_ptr<Table> table_;
};

// What the main window shows of the current course: name, lecture and its title.
struct CourseSummaryData {
  std::string name = "VX1";
  int lecture = 1;
  std::string lecture_title;
};

// MAKE-NEW-COURSE behind its progress dialog: the course of the preferences becomes current and is
// loaded. Returns the file to open first, if any; throws embedded::LispError when the run failed
// (logged) or was aborted.
std::optional<std::string> make_new_course();
// The summary of the current course (defaults without one).
CourseSummaryData current_course_summary();

}  // namespace model
