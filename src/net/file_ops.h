#pragma once
// File operations of the mirror on the local file system: new unique names, renaming without
// clobbering, deleting trees without following symbolic links, writing a file whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

namespace fs = std::filesystem;

// RENAME-FILE-ERROR: the file `pathname` is in the way of a rename.
class RenameFileError : public fs::filesystem_error {
 public:
  explicit RenameFileError(const fs::path& pathname);
};

// ADD-SUFFIX: "lists.lisp" with suffix 2023 gives "lists-2023.lisp"; no suffix gives the path.
fs::path add_suffix(const fs::path& path, const std::optional<std::string>& suffix);
// UNIQUE-FILE-NAME: a path that does not exist ("lists-2023.lisp", "lists-2023-1.lisp", ...).
fs::path unique_file_name(const fs::path& path, const std::optional<std::string>& suffix = std::nullopt);
// DELETE-OR-NEW-NAME: deletes the file and returns its path; when the file is held by another
// process (EBUSY / ETXTBSY, the POSIX forms of a sharing violation) returns a new unique path.
fs::path delete_or_new_name(const fs::path& path, const std::optional<std::string>& suffix = std::nullopt);
// TRY-RENAME-FILE: renames `file` to `new_path`; RenameFileError when `new_path` exists.
void try_rename_file(const fs::path& file, const fs::path& new_path);
// TRY-DELETE-DIRECTORY: deletes the directory and everything in it as far as possible. Symbolic
// links inside are removed as links; what they point to is never touched.
void try_delete_directory(const fs::path& directory);

// Does anything (a dangling symbolic link included) exist at the path?
bool entry_exists(const fs::path& path);

enum class WriteMode { replace, must_not_exist };
// Writes the bytes to a temporary file in the target's folder and renames it into place, so the
// file is complete or absent, never half written. must_not_exist fails (fs::filesystem_error) when
// the target appears in the meantime.
void write_file_whole(const fs::path& target, const std::vector<std::uint8_t>& bytes, WriteMode mode);
// Waits until a rename or creation in the folder is on the disk (fsync of the folder itself).
void sync_directory(const fs::path& directory);
std::vector<std::uint8_t> read_file_bytes(const fs::path& path);

// A name that may become one path component: not empty, no "/" or "\", not "." or "..", no
// control character. `why` gets the reason when it is not.
bool single_path_component_p(std::string_view name, std::string* why = nullptr);

}  // namespace utils
