#pragma once
// The current course's files as the file tree shows them: one folder per lecture up to the
// current one (every one, even without files), then the course's files of no lecture and the files
// outside the course; each file with what its icon tells (read-only, newly downloaded, loaded).
#include <optional>
#include <string>
#include <vector>

namespace model {

enum class CourseFileKind { Source, Pdf, Other };

struct CourseFileEntry {
  std::string path;  // full name
  std::string name;  // file name with type
  CourseFileKind kind = CourseFileKind::Other;
  bool read_only = false;  // the course reports the file read-only, or it is write-protected
  bool new_p = false;      // among the course's newly downloaded files
  bool loaded_p = false;   // a source the course has loaded
};

struct LectureFolder {
  enum class Kind { Lecture, NoLecture, OutsideCourse };
  Kind kind = Kind::Lecture;
  int lecture = 0;    // for Kind::Lecture
  std::string label;  // "03 Lists", "no lecture", "outside course"
  std::vector<CourseFileEntry> files;
};

struct CourseFileTree {
  std::string course_name;  // empty without a current course
  int current_lecture = 0;
  std::vector<LectureFolder> folders;
};

// The tree of the current course (empty without one).
CourseFileTree course_file_tree();
// One file's present state, for redrawing its node; none without a current course.
std::optional<CourseFileEntry> course_file_entry(const std::string& path);
// COURSE-USE-FILE: the file no longer counts as new.
void course_use_file(const std::string& path);

// The kind of a file by its type ("lisp", "pdf", compared without regard to case).
CourseFileKind course_file_kind(const std::string& path);

// MAIN-HELP-FILE: "help/help.html" in the local mirror.
std::string main_help_file();

}  // namespace model
