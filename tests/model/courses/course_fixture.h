#pragma once
// A course server mirror and a user directory in a private folder, with the course state of the
// Lisp system reset around each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "embedded/boundary.h"
#include "shell/preferences.h"

namespace courses_test {

// Evaluates a form in package MODEL; the test fails when it does not return normally.
inline embedded::Value lisp(const std::string& form) {
  embedded::CallResult r = embedded::eval_text(form, "MODEL");
  EXPECT_TRUE(r.ok()) << form << "\n -> " << r.condition_type << ": " << r.message;
  return r.value();
}
// The printed value of a form, as PRIN1 writes it.
inline std::string lisp_print(const std::string& form) {
  return lisp("(let ((*package* (find-package \"MODEL\")) (*print-pretty* nil)) (prin1-to-string " + form + "))")
      .to_utf8();
}
// The error text of a form that must fail.
inline std::string lisp_error(const std::string& form) {
  embedded::CallResult r = embedded::eval_text(form, "MODEL");
  EXPECT_EQ(r.status, embedded::CallResult::Status::Error) << form;
  return r.message;
}

inline std::string lisp_quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

inline void write_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The four course preferences ("MODEL" "Course") back to nothing stored.
inline void clear_course_preferences() {
  for (const char* name : {"Year", "Name", "Current Lecture", "Freezed"})
    shell::preference_remove({"MODEL", "Course"}, name);
}

class CourseTest : public ::testing::Test {
 protected:
  std::filesystem::path root, sync, student, app_data;

  // The name of the private folder before its random part; a home with Czech letters gives its own.
  virtual std::string folder_prefix() const { return "vx-courses-"; }

  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / (folder_prefix() + std::to_string(rd()) + std::to_string(rd()));
    app_data = root / "VX Varnix";
    sync = app_data / "sync";
    student = root / "documents" / "VX Varnix";
    std::filesystem::create_directories(sync / "courses");
    std::filesystem::create_directories(student);
    // Nothing is fetched: the mirror is the folder the test fills.
    lisp("(progn (setf *local-sync-root* " + lisp_quote(sync.string() + "/") +
         " *local-student-root* " + lisp_quote(student.string() + "/") + " *app-data-root* " +
         lisp_quote(app_data.string() + "/") +
         " *remote-root-override* \"http://127.0.0.1:8080/varnix/\" *current-course* nil *teacher-mode-p* nil"
         " *teacher-testing-p* nil *course-mirror-function* nil)"
         " (clrhash *course-plists*) t)");
    clear_course_preferences();
  }
  void TearDown() override {
    lisp("(progn (setf *teacher-mode-p* nil *current-course* nil) t)");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path course_dir(int year, const std::string& name) {
    return sync / "courses" / std::to_string(year) / name;
  }
  void write_plist(int year, const std::string& name, const std::string& plist) {
    write_file(course_dir(year, name) / "plist.lisp", plist);
  }
};

}  // namespace courses_test
