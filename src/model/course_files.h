#pragma once
// A course file as the windows see it: its text and metadata, and the course's judgements of it.
#include <optional>
#include <string>
#include <vector>

#include "model/handle.h"

namespace model {

// A course file's metadata: the model's object (empty until a file was read) and the two fields
// the editor uses.
struct FileMetadata {
  Handle object;
  std::optional<long long> lecture;
  std::string language_name;  // empty: none given
};

// A course source file as read: its text without the metadata line, and its metadata.
struct SourceFile {
  std::string text;
  FileMetadata metadata;
  bool not_utf8 = false;  // the file's bytes are not UTF-8: the text is not the file, byte for byte
};

// The fields of a new metadata line; what is not given is left as MAKE-FILE-METADATA leaves it
// (no year, course, lecture or language, not loaded, depending on the previous lecture).
struct MetadataFields {
  std::optional<long long> year;
  std::string course;  // empty: none
  std::optional<long long> lecture;
  std::string language_name;  // empty: none
  bool loadp = false;
  std::optional<std::vector<std::string>> depends_on;  // the names; none: the previous file
};

// True when the file exists and its permissions forbid writing it (for every user, or for this one):
// a save never replaces such a file.
bool file_write_protected_p(const std::string& path);

// MAKE-FILE-METADATA: new metadata with the fields; throws std::runtime_error when refused.
FileMetadata make_file_metadata(const MetadataFields& fields);

// COURSE-FILE-READ-ONLY-P and COURSE-FILE-CANNOT-COMPILE-P answers.
// Encoding: not UTF-8, kept byte for byte; WriteProtected: the file system's permissions forbid
// writing the file; Unreadable: the file could not be read, so nothing may be saved over it.
enum class ReadOnlyReason { None, System, Course, Encoding, WriteProtected, Unreadable };
enum class CannotCompileReason { None, Course, Language };

}  // namespace model
