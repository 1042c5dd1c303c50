#pragma once
// The file-attributes and dependency dialogs' view of the course: a file's metadata as plain
// fields and back, the current course's year, name, languages and lectures, the dependency
// problems a changed metadata would bring, and the files that may be chosen as dependencies.
#include <optional>
#include <string>
#include <vector>

#include "model/course_files.h"

namespace model {

struct FileAttributes {
  std::optional<long long> year;
  std::string course;  // empty: none
  std::optional<long long> lecture;
  std::string language_name;  // empty: none (the course's main language)
  bool loadp = false;
  bool depends_on_previous = true;      // DEPENDS-ON :PREVIOUS
  std::vector<std::string> depends_on;  // the names otherwise (empty: none)
};

// The fields of a file's metadata (the defaults of a fresh record for an empty one).
FileAttributes file_attributes(const FileMetadata& metadata);
// New metadata with the fields; throws std::runtime_error when refused.
FileMetadata file_metadata_from(const FileAttributes& attributes);

struct CourseInfo {
  long long year = 0;
  std::string name;
  std::string main_language;
  std::vector<std::string> languages;       // in the course's order
  std::vector<std::string> lecture_labels;  // lectures 1 .. last available, "~2,'0d ~a"
};
// The current course; nothing without one.
std::optional<CourseInfo> current_course_info();
extern const char* const no_lecture_label;  // "No Lecture"

struct DependencyProblem {
  enum class Kind { Cycle, FileNotFound, NoPreviousFile };
  Kind kind = Kind::Cycle;
  std::string file;     // name with type of the file that has the problem
  std::string missing;  // for FileNotFound: the name no file bears
  bool hard() const { return kind == Kind::Cycle; }
};
// FAI-METADATA-NEW-PROBLEMS: the problems the file would bring with the attributes that the
// course does not have already. Throws std::runtime_error without a current course.
std::vector<DependencyProblem> new_dependency_problems(const std::string& path, const FileAttributes& attributes);

struct DependeeCandidate {
  std::string path;
  std::string file_name;  // with type
  std::optional<long long> lecture;
  std::string lecture_label;
};
// FAI-CHOOSE-DEPENDEES-FILES: the course's "*.lisp" files in course order without the file itself,
// those of no lecture and those of lectures up to `lecture`.
std::vector<DependeeCandidate> dependee_candidates(const std::string& path, std::optional<long long> lecture);

}  // namespace model
