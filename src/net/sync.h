#pragma once
// The one-way mirror: SYNC lists a source directory (remote below the server root, or local),
// copies every source file newer than its local copy, optionally renames and deletes local
// entries, and descends into subdirectories. The target is always local.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/listing.h"
#include "shell/paths.h"

namespace net {

namespace fs = std::filesystem;
using utils::UniversalTime;

// The argument checks of SYNC ("~s is not a directory name. ", "Cannot sync ~s to a subdirectory
// (~s). ", ...).
class SyncError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user asked the progress runner to abort the run: it ended at the next directory. A caller
// inside a progress run returns to Lisp, where CHECK-TERMINATION ends the run.
class SyncAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// TARG-SYNC-ROOT-DOES-NOT-EXIST: "Directory ~s does not exist. "
class TargSyncRootDoesNotExist : public std::runtime_error {
 public:
  explicit TargSyncRootDoesNotExist(shell::Path pathname);
  const shell::Path& pathname() const { return pathname_; }

 private:
  shell::Path pathname_;
};

// FILE-RENAMED-WARNING: "Renaming file ~s to ~s. " with the two full names. Signalled as a user
// warning unless a FileRenamedHandler on this thread takes it instead.
struct FileRenamedWarning {
  fs::path old_path;
  fs::path new_path;
  std::string text() const;
};
class FileRenamedHandler {
 public:
  explicit FileRenamedHandler(std::function<void(const FileRenamedWarning&)> handler);
  ~FileRenamedHandler();
  FileRenamedHandler(const FileRenamedHandler&) = delete;
  FileRenamedHandler& operator=(const FileRenamedHandler&) = delete;
};

// If-exists policies of COPY-FILE. `keep` is the empty policy: an existing target stays.
enum class IfExistsPolicy { supersede, delete_or_new_name, rename, keep, error };
// A policy function's answer: the policy, and when `suffix_given` the suffix (even when empty).
struct IfExistsDecision {
  IfExistsPolicy policy = IfExistsPolicy::keep;
  bool suffix_given = false;
  std::optional<std::string> suffix;
};
using IfExistsFunction = std::function<IfExistsDecision(const shell::Path& source, const fs::path& existing)>;
using IfExists = std::variant<IfExistsPolicy, IfExistsFunction>;
enum class IfDoesNotExist { create, error };
// Decides, from the downloaded text, whether a file is stored.
using TextTest = std::function<bool(const shell::Path& source, const fs::path& target, std::istream& text)>;
// (old text . new text) pairs.
using RenameList = std::vector<std::pair<std::string, std::string>>;

// Signed code (course libraries, program patches) comes in pairs: NAME.TYPE and its detached
// signature NAME.TYPE.sig. A run over signed code stores a new file of a pair beside the old pair
// first, under a name that nothing loads, and replaces the old pair only when both new files arrived
// and the new pair verifies. Otherwise the previous pair stays as it was, with its old times, so the
// next run fetches the server's files again; the student is told once per pair.
struct SignedPairs {
  std::string code_type;  // "wlib06"
  std::string kind;       // how the warning names the code: "course library"
  // Why the code with that signature may not be loaded, or none when it may.
  std::function<std::optional<std::string>(const fs::path& code, const fs::path& signature)> problem;
};
inline constexpr const char* kPairNotVerifiedWarning =
    "The new version of the ~a ~s from the course server could not be verified: ~aThe previous version is used. ";
inline constexpr const char* kPairIncompleteWarning =
    "The new version of the ~a ~s did not arrive whole from the course server. The previous version is used. ";
inline constexpr const char* kNewPairNotVerifiedWarning =
    "The ~a ~s from the course server could not be verified: ~aIt was not stored. ";
inline constexpr const char* kNewPairIncompleteWarning =
    "The ~a ~s did not arrive whole from the course server. It was not stored. ";

struct SyncOptions {
  std::optional<shell::Path> src_root;   // default REMOTE-SYNC-PATH
  std::optional<shell::Path> targ_root;  // default LOCAL-SYNC-PATH
  // false; true: the target root must exist; a path: that path must exist.
  std::variant<bool, shell::Path> targ_root_must_exist_p = false;
  std::vector<std::string> exceptions;            // skipped at the top level only
  std::optional<std::vector<std::string>> types;  // none = T (every type)
  std::optional<int> depth;                        // none = T (unlimited)
  bool forcep = false;
  IfExists if_file_exists = IfExistsPolicy::supersede;
  std::optional<std::string> pathname_name_suffix;
  TextTest text_test;
  bool delete_spare_p = false;
  std::vector<std::string> kept_spare;  // top-level local files never deleted as spare entries
  RenameList rename;
  // Files of this code type and their signatures are mirrored as pairs (if_file_exists and
  // text_test do not apply to them); a local signature whose code the server lists is no spare.
  std::optional<SignedPairs> signed_pairs;
};

// What one run may do at most: a server whose folders loop (links to ".") would otherwise fill the
// disk. A run that reaches a bound stops there with a user warning; what it stored stays.
struct MirrorRunLimits {
  std::size_t directories = 10000;
  std::size_t files = 100000;
  std::uint64_t bytes = 4ULL << 30;
};
void set_mirror_run_limits(const MirrorRunLimits& limits);
MirrorRunLimits mirror_run_limits();
inline constexpr const char* kMirrorRunStoppedWarning =
    "The download from the course server was stopped after ~a: the server's folders seem to repeat themselves "
    "without end. What was downloaded so far is kept. ";

// Given once per program run when the disk refused files or folders of a run (each is logged).
inline constexpr const char* kMirrorNotStoredWarning =
    "Some files from the course server could not be stored on this computer: ~a. The program goes on with the "
    "copies it has. ";

// SYNC: the files written, in the order written.
std::vector<fs::path> sync(const shell::Path& subpath, const SyncOptions& options = {});

struct CopyFileOptions {
  IfExists if_exists = IfExistsPolicy::delete_or_new_name;
  IfDoesNotExist if_does_not_exist = IfDoesNotExist::create;
  std::optional<std::string> suffix;
  TextTest text_test;
};
// COPY-FILE: the stored file (which can differ from the target), or none when nothing was stored.
std::optional<fs::path> copy_file(const shell::Path& source, const fs::path& target, const CopyFileOptions& options = {});

// SYNC-FILE: copies unless the target is at least as new as `time`; the stored copy takes `time`.
std::vector<fs::path> sync_file(const shell::Path& source, const fs::path& target, UniversalTime time, bool forcep,
                                const CopyFileOptions& options);

// DIRECTORY-CONTENT: names ("x.lisp", "sub/") and times of a remote or local directory.
utils::Listing directory_content(const shell::Path& directory);
// READ-VECTOR: a remote or local file's bytes.
std::vector<std::uint8_t> read_vector(const shell::Path& file);
// MAKE-TEXT-INPUT-STREAM: a text stream over UTF-8 bytes.
std::unique_ptr<std::istream> make_text_input_stream(const std::vector<std::uint8_t>& bytes);

// RENAMED-PATH-NAME on a file name: the new name part (no type) and whether a pair applied. Each
// pair in order replaces the first occurrence of its old text once.
std::pair<std::string, bool> renamed_path_name(const std::string& file_name, const RenameList& rename);

// File and directory times as universal times.
std::optional<UniversalTime> local_write_time(const fs::path& path);
// Sets a file's modification (and access) time; a symbolic link itself, not what it points to.
void set_local_write_time(const fs::path& path, UniversalTime time);

}  // namespace net
