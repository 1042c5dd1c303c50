#pragma once
// What the course-author tools share: compiling course libraries and program patches with the
// program's Lisp modules loaded, and signing files with a secret key. Needs the embedded system
// booted with the program's modules and bindings.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace course_tool {

bool read_file(const std::filesystem::path& path, std::string& out);
// Writes the file whole or not at all (a temporary file renamed over it).
bool write_file(const std::filesystem::path& path, const std::string& text);

// Writes PATH.sig, the detached signature of PATH's bytes; false (with a message on stderr) when
// the file cannot be read or the signature written.
bool sign_file(const std::filesystem::path& path, const std::string& secret_key);

struct LibraryCompile {
  std::vector<std::optional<std::filesystem::path>> compiled;  // per source; empty: it failed
  std::vector<std::string> problems;                           // "file:line: kind: text"
  bool ok() const;
};
// Compiles the sources in order into DIR/NAME.wlib06, each loaded before the next is compiled,
// into the course COURSE of YEAR (a course of their own, at a lecture past every lecture gate).
LibraryCompile compile_libraries(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& dir,
                                 const std::string& course, int year);

// Compiles one patch source ("201 fix-reader.lisp" into DIR/fix-reader.wpatch06); the compiled
// file, or empty with a message on stderr.
std::optional<std::filesystem::path> compile_patch(const std::filesystem::path& source, const std::filesystem::path& dir);

// The public key (hex) of a secret key (hex), or empty when it is not one.
std::string public_key_of(const std::string& secret_key);

}  // namespace course_tool
