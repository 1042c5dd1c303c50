/*
 * Reads, writes and signs files, and drives the Lisp side that compiles course libraries and
 * patches. Compiling passes strings and lists through embedded::call and turns the answers into
 * paths or messages; signing reads a finished file back and puts its signature beside it. A caller
 * therefore compiles first and signs each resulting file afterwards. Failures come back as false,
 * an empty optional or an empty string.
 */
#include "library_build.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "embedded/boundary.h"
#include "shell/code_signatures.h"

namespace fs = std::filesystem;

namespace course_tool {

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces the old file in one step.
  temporary += ".tmp";
  {
    // The inner block closes the stream, which flushes its buffer before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text)) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  return !ec;
}

bool sign_file(const fs::path& path, const std::string& secret_key) {
  std::string bytes;
  if (!read_file(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::string signature;
  try {
    signature = shell::sign_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), secret_key);
  } catch (const std::invalid_argument&) {
    std::fputs("the key file does not hold a secret signing key\n", stderr);
    return false;
  }
  fs::path signature_path = path;
  // The suffix is appended to the full name, keeping the extension: x.wlib06 gets its signature in
  // x.wlib06 plus the suffix.
  signature_path += shell::kSignatureSuffix;
  if (!write_file(signature_path, signature + "\n")) {
    std::fprintf(stderr, "cannot write %s\n", signature_path.c_str());
    return false;
  }
  return true;
}

bool LibraryCompile::ok() const {
  // One failed source fails the whole set; an empty set counts as compiled.
  for (const auto& c : compiled)
    if (!c) return false;
  return true;
}

LibraryCompile compile_libraries(const std::vector<fs::path>& sources, const fs::path& dir, const std::string& course,
                                 int year) {
  LibraryCompile result;
  std::vector<embedded::Value> names;
  for (const auto& s : sources) names.push_back(embedded::make_string(s.string()));
  embedded::CallResult r = embedded::call("MODEL", "COMPILE-LIBRARY-SOURCES-FOR-AUTHOR",
                                          {embedded::make_list(names), embedded::make_string(dir.string()),
                                           embedded::make_string(course), embedded::make_integer(year)});
  if (!r.ok()) {
    // When the call itself fails, each source gets an empty entry, so the list still matches the
    // sources one to one.
    result.compiled.assign(sources.size(), std::nullopt);
    result.problems.push_back("the library compiler failed: " + r.message);
    return result;
  }
  // The answer holds two lists: a compiled path or NIL for each source, then the problem texts.
  std::vector<embedded::Value> parts = embedded::list_elements(r.value());
  for (const auto& c : embedded::list_elements(parts.at(0)))
    result.compiled.push_back(c.is_nil() ? std::nullopt : std::optional<fs::path>(c.to_utf8()));
  for (const auto& p : embedded::list_elements(parts.at(1))) result.problems.push_back(p.to_utf8());
  return result;
}

std::optional<fs::path> compile_patch(const fs::path& source, const fs::path& dir) {
  embedded::CallResult name = embedded::call("PATCHES", "COMPILED-PATCH-PATHNAME",
                                             {embedded::make_string(source.string()), embedded::make_string("wpatch06")});
  // FILE-NAMESTRING drops the folder, so the output lands in DIR. If the first call failed, its
  // result is passed on and its message printed below.
  embedded::CallResult file = name.ok() ? embedded::call("COMMON-LISP", "FILE-NAMESTRING", {name.value()}) : name;
  if (!file.ok()) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), file.message.c_str());
    return std::nullopt;
  }
  const fs::path output = dir / file.value().to_utf8();
  embedded::CallResult r = embedded::call("PATCHES", "%COMPILE-PATCH-SOURCE",
                                          {embedded::make_string(source.string()), embedded::make_string(output.string())});
  // NIL without an error also means that nothing was compiled.
  if (!r.ok() || r.value().is_nil()) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), r.ok() ? "not compiled" : r.message.c_str());
    return std::nullopt;
  }
  return output;
}

std::string public_key_of(const std::string& secret_key) {
  auto bytes = shell::parse_hex(secret_key);
  // A secret key is 64 bytes, 128 hex digits, and its last 32 bytes are the public key.
  if (!bytes || bytes->size() != 64) return "";
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 32; i < 64; ++i) {
    // The high half of the byte comes first: 0xa7 gives "a7".
    hex += digits[(*bytes)[i] >> 4];
    hex += digits[(*bytes)[i] & 15];
  }
  return hex;
}

}  // namespace course_tool
