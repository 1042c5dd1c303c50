#pragma once
// The main window's course callbacks: the course calls them around every evaluation and load
// (COURSE-EVAL, COURSE-LOAD-SOURCE) and when a loaded file's definitions are undone.
#include <functional>
#include <string>

namespace model {

struct CourseCallbacks {
  std::function<void()> before_evaluation;  // the file is saved before the evaluation reads it
  std::function<void()> after_evaluation;
  std::function<void(const std::string& file, bool success)> after_load_file;
  std::function<void(const std::string& file)> source_unloaded;
};

// Calls the callbacks on the thread the course calls them on (a window hands them to its own
// thread); an empty function is skipped.
class CourseCallbackSet {
 public:
  explicit CourseCallbackSet(CourseCallbacks callbacks);
  ~CourseCallbackSet();
  CourseCallbackSet(const CourseCallbackSet&) = delete;
  CourseCallbackSet& operator=(const CourseCallbackSet&) = delete;

  long long id() const { return id_; }

 private:
  long long id_;
};

// IDE-INTERFACE-INSTALL-COURSE-CALLBACKS: stores the set's callbacks in the current course (after
// the window is made and after each course change); false when there is no current course.
bool install_course_callbacks(const CourseCallbackSet& set);

// Offers %WINDOW-COURSE-CALLBACK to Lisp; called once after boot.
void install_course_callback_bindings();

}  // namespace model
