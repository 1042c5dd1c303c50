/*
 * Turns the Lisp side's choice of year, course and lecture into plain C++ data. A TimeTravelChoice
 * owns one Lisp table, which the change methods pass to Lisp together with the new value. They
 * return nothing, so the result of a change is seen by calling state() again. Functions using
 * call_or_throw pass errors on to the caller, while sync_courses and current_course_summary do not
 * report them.
 */
#include "model/course_choice.h"

#include "embedded/boundary.h"
#include "model/internal/list_items.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

using embedded::Value;

int as_int(const Value& v, int fallback = 0) { return v.is_integer() ? static_cast<int>(v.to_integer()) : fallback; }

}  // namespace

// The remainder is printed without padding: 1999 gives (1999 + 1) % 100 = 0, hence "1999/0".
std::string academic_year_label(int year) { return std::to_string(year) + "/" + std::to_string((year + 1) % 100); }

// Defined here so that the header needs no Lisp value type; for the same reason the destructor is
// defaulted in this file, where Table is complete.
struct TimeTravelChoice::Table {
  Value value;
};

TimeTravelChoice::TimeTravelChoice()
    : table_(std::make_unique<Table>(Table{embedded::call_or_throw("MODEL", "MAKE-TIME-TRAVEL-TABLE")})) {}
TimeTravelChoice::~TimeTravelChoice() = default;

void TimeTravelChoice::sync_courses() {
  const Value options = embedded::make_list(
      {embedded::keyword("MESSAGE"), embedded::make_string("Downloading courses\u2026"),
       embedded::keyword("HANDLER-HOOK"), embedded::symbol("UTILS", "LOG-ERROR-TO-FILE")});
  // A failure has been written to the error log by the run; the tab opens with the local copy.
  call_lisp("PROGRESS", "CALL-WITH-PROGRESS", {options, embedded::symbol("MODEL", "TIME-TRAVEL-SYNC-COURSES")});
}

// Reads the seven parts by position: frozen, years, year, courses, course index, lectures,
// lecture. A shorter list gives the default state, and a lecture that is no integer becomes 1.
TimeTravelState TimeTravelChoice::state() const {
  const std::vector<Value> parts = list_items(embedded::call_or_throw("MODEL", "TIME-TRAVEL-STATE", {table_->value}));
  TimeTravelState s;
  if (parts.size() < 7) return s;
  s.frozen = !parts[0].is_nil();
  for (const Value& y : list_items(parts[1])) s.years.push_back(as_int(y));
  s.year = as_int(parts[2]);
  for (const Value& n : list_items(parts[3])) s.courses.push_back(n.to_utf8());
  // Left unset when Lisp gives no integer, so that "no course chosen" differs from index 0, the
  // first course.
  if (parts[4].is_integer()) s.course_index = as_int(parts[4]);
  for (const Value& l : list_items(parts[5])) s.lectures.push_back(l.to_utf8());
  s.lecture = as_int(parts[6], 1);
  return s;
}

void TimeTravelChoice::time_travel_change(bool on) {
  embedded::call_or_throw("MODEL", "TIME-TRAVEL-CHANGE", {table_->value, embedded::make_bool(on)});
}
void TimeTravelChoice::year_change(int year) {
  embedded::call_or_throw("MODEL", "TIME-TRAVEL-YEAR-CHANGE", {table_->value, embedded::make_integer(year)});
}
void TimeTravelChoice::course_change(int index) {
  embedded::call_or_throw("MODEL", "TIME-TRAVEL-COURSE-CHANGE", {table_->value, embedded::make_integer(index)});
}
void TimeTravelChoice::lecture_change(int lecture) {
  embedded::call_or_throw("MODEL", "TIME-TRAVEL-LECTURE-CHANGE", {table_->value, embedded::make_integer(lecture)});
}
void TimeTravelChoice::store_to_prefs() { embedded::call_or_throw("MODEL", "TIME-TRAVEL-STORE", {table_->value}); }

std::optional<std::string> make_new_course() {
  const Value file = embedded::call_or_throw("MODEL", "MAKE-NEW-COURSE-FILE");
  if (file.is_string()) return file.to_utf8();
  return std::nullopt;
}

CourseSummaryData current_course_summary() {
  CourseSummaryData s;
  const embedded::CallResult r = call_lisp("MODEL", "CURRENT-COURSE-SUMMARY");
  if (!r.ok()) return s;
  const std::vector<Value> parts = list_items(r.value());
  // Any shape but (name lecture title) gives the defaults; within a list of three, a part of the
  // wrong type keeps its own default.
  if (parts.size() != 3) return s;
  if (parts[0].is_string()) s.name = parts[0].to_utf8();
  s.lecture = as_int(parts[1], 1);
  if (parts[2].is_string()) s.lecture_title = parts[2].to_utf8();
  return s;
}

}  // namespace model
