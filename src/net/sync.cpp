#include "net/sync.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>

#include "net/file_ops.h"
#include "net/http.h"
#include "net/network.h"
#include "net/progress.h"
#include "net/signed_pairs.h"
#include "embedded/boundary.h"
#include "shell/code_signatures.h"
#include "shell/error_log.h"

namespace net {

using utils::path_s;
using utils::quote_s;

TargSyncRootDoesNotExist::TargSyncRootDoesNotExist(shell::Path pathname)
    : std::runtime_error("Directory " + path_s(pathname) + " does not exist. "), pathname_(std::move(pathname)) {}

std::string FileRenamedWarning::text() const {
  return "Renaming file " + quote_s(old_path.string()) + " to " + quote_s(new_path.string()) + ". ";
}

namespace {

thread_local std::vector<std::function<void(const FileRenamedWarning&)>> file_renamed_handlers;

void signal_file_renamed(const FileRenamedWarning& w) {
  if (file_renamed_handlers.empty()) return signal_user_warning(w.text());
  auto handler = file_renamed_handlers.back();  // a copy: the handler may install handlers itself
  handler(w);
}

// CHECK-TERMINATION at every directory: in a progress worker whose abort was requested the
// progress runner ends the run; the C++ frames of the mirror unwind with SyncAborted.
void check_termination() {
  if (!embedded::thread_is_lisp()) return;
  embedded::CallResult r = embedded::call("PROGRESS", "CHECK-TERMINATION");
  if (!r.ok()) throw SyncAborted("The mirror run was aborted. ");
}

constexpr int kMaxNesting = 100;

std::mutex limits_mutex;
MirrorRunLimits limits;

// Thrown inside a run that reached one of its bounds; the run ends with its warning.
struct RunLimitReached {
  std::string what;
};

std::optional<std::string> file_type_of(std::string_view name) { return utils::split_file_name(name).second; }

bool type_accepted(const std::optional<std::vector<std::string>>& types, std::string_view name) {
  if (!types) return true;
  auto type = file_type_of(name);
  return type && std::find(types->begin(), types->end(), *type) != types->end();
}

bool is_directory_name(std::string_view name) { return !name.empty() && name.back() == '/'; }

shell::Path child_of(const shell::Path& dir, const std::string& name) {
  shell::Path child = dir;
  child.name.clear();
  if (is_directory_name(name))
    child.directory.push_back(name.substr(0, name.size() - 1));
  else
    child.name = name;
  return child;
}

fs::path local_of(const shell::Path& p) { return p.to_local(); }

// The target root of one run, resolved once; every write, rename and delete is checked against it.
// Each directory is resolved once (a link leading outside is refused); an entry of a checked
// directory named by a single path component lies inside it, so entries are judged by their name,
// and a symbolic link by where it sits, not where it points.
class TargetGuard {
 public:
  explicit TargetGuard(const fs::path& root) : root_(fs::weakly_canonical(root).lexically_normal()) {}

  // A directory whose resolved form lies inside the root; only the guard makes one.
  class Directory {
   public:
    const fs::path& path() const { return path_; }
    // The entry NAME of this directory, when NAME is one path component ("..", "a/b" are not).
    std::optional<fs::path> entry(const std::string& name) const {
      if (!utils::single_path_component_p(name)) return std::nullopt;
      return path_ / name;
    }

   private:
    friend class TargetGuard;
    explicit Directory(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
  };

  std::optional<Directory> directory_inside(const fs::path& dir) const {
    if (!within(fs::weakly_canonical(dir))) return std::nullopt;
    return Directory(dir);
  }

 private:
  bool within(fs::path p) const {
    p = p.lexically_normal();
    auto [r, q] = std::mismatch(root_.begin(), root_.end(), p.begin(), p.end());
    if (r == root_.end()) return true;
    // a trailing empty element of the root ("/a/b/") matches as well
    return r->empty() && std::next(r) == root_.end();
  }
  fs::path root_;
};

struct Run {
  SyncOptions options;
  TargetGuard guard;
  bool remote_source;
  // The student's chosen user directory: never deleted as a spare entry, wherever it was put.
  std::optional<fs::path> user_directory;
  MirrorRunLimits limits = mirror_run_limits();
  std::size_t directories = 0, files = 0;
  std::uint64_t bytes = 0;
  std::vector<fs::path> written;  // what the run stored, also when it stops at a bound
  std::optional<std::string> storage_problem;  // the first thing the disk refused
};

// A file or folder the disk refused (a file where a folder belongs, a name too long, a folder
// that cannot be written): logged; the run goes on and tells the student once at its end.
void note_storage_problem(Run& run, const fs::filesystem_error& error) {
  log_network_line("mirror: not stored: " + error.path1().string() + ": " + error.code().message());
  if (!run.storage_problem) run.storage_problem = error.code().message() + " (" + error.path1().string() + ")";
}

void create_directory_or_fail(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Another program creating it at the same moment is no failure.
  if (fs::is_directory(dir)) return;
  throw fs::filesystem_error("Cannot create the folder", dir,
                             ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

std::atomic<bool> storage_warning_given{false};

void count_directory(Run& run) {
  if (++run.directories > run.limits.directories)
    throw RunLimitReached{std::to_string(run.limits.directories) + " folders"};
}

void count_file(Run& run, const std::vector<fs::path>& stored) {
  for (const fs::path& f : stored) {
    std::error_code ec;
    auto size = fs::file_size(f, ec);
    run.bytes += ec ? 0 : size;
    run.written.push_back(f);
  }
  run.files += stored.size();
  if (run.files > run.limits.files) throw RunLimitReached{std::to_string(run.limits.files) + " files"};
  if (run.bytes > run.limits.bytes) throw RunLimitReached{run.limits.bytes >= (1U << 20) ? std::to_string(run.limits.bytes >> 20) + " MB" : std::to_string(run.limits.bytes) + " bytes"};
}

std::optional<fs::path> chosen_user_directory_path() {
  std::optional<shell::Path> dir = shell::chosen_user_directory();
  if (!dir) return std::nullopt;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(dir->to_local(), ec);
  if (ec) return std::nullopt;
  return p.lexically_normal();
}

// True when `entry` is the user directory or a folder holding it.
bool holds_user_directory(const fs::path& entry, const Run& run) {
  if (!run.user_directory) return false;
  std::error_code ec;
  fs::path e = fs::weakly_canonical(entry, ec).lexically_normal();
  if (ec) return false;
  auto [a, b] = std::mismatch(e.begin(), e.end(), run.user_directory->begin(), run.user_directory->end());
  return a == e.end() || (a->empty() && std::next(a) == e.end());
}

void refuse(const std::string& what, const fs::path& p) {
  log_network_line("mirror: " + what + " outside the target root refused: " + p.string());
}

// Local names of entries that are plain files or directories; symbolic links in a local source are
// skipped (a link to a parent folder would never end).
utils::Listing local_directory_content(const fs::path& dir) {
  std::vector<std::pair<std::string, UniversalTime>> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.rfind(".vx-partial-", 0) == 0) continue;
    auto time = local_write_time(it->path());
    if (!time) continue;
    if (fs::is_directory(st))
      entries.emplace_back(name + "/", *time);
    else if (fs::is_regular_file(st))
      entries.emplace_back(name, *time);
    else if (fs::is_symlink(st))
      log_network_line("mirror: symbolic link not followed: " + it->path().string());
  }
  std::sort(entries.begin(), entries.end());
  utils::Listing l;
  for (auto& [n, t] : entries) {
    l.names.push_back(n);
    l.times.push_back(t);
  }
  return l;
}

std::string renamed_full_name(const std::string& name, const RenameList& rename) {
  if (is_directory_name(name) || rename.empty()) return name;
  auto [stem, applied] = renamed_path_name(name, rename);
  if (!applied) return name;
  auto type = file_type_of(name);
  return stem + (type ? "." + *type : "");
}

void rename_targ_files(const TargetGuard::Directory& target, Run& run) {
  if (run.options.rename.empty()) return;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(target.path(), ec), end; !ec && it != end; it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (!ec && !fs::is_directory(st)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    if (!type_accepted(run.options.types, name)) continue;
    std::string new_name = renamed_full_name(name, run.options.rename);
    if (new_name == name) continue;
    std::string why;
    if (!utils::single_path_component_p(new_name, &why)) {
      log_network_line("mirror: renamed name " + quote_s(new_name) + " skipped: " + why);
      continue;
    }
    const std::optional<fs::path> old_path = target.entry(name);
    const std::optional<fs::path> new_path = target.entry(new_name);
    if (!old_path || !new_path) {
      refuse("rename", file.parent_path() / new_name);
      continue;
    }
    try {
      utils::try_rename_file(*old_path, *new_path);
    } catch (const fs::filesystem_error&) {
      signal_user_warning("Could not change the name of file " + quote_s(file.string()) + " to " +
                          quote_s(new_path->string()));
    }
  }
}

void dir_delete_spare(const TargetGuard::Directory& target, const std::vector<std::string>& present, Run& run) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(target.path(), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  auto among = [&](const std::string& n) { return std::find(present.begin(), present.end(), n) != present.end(); };
  for (const fs::directory_entry& e : entries) {
    fs::file_status st = e.symlink_status(ec);
    if (ec) continue;
    std::string name = e.path().filename().string();
    if (!target.entry(name)) {
      refuse("delete", e.path());
      continue;
    }
    if (fs::is_directory(st)) {  // a real directory: symlink_status does not follow links
      if (among(name + "/")) continue;
      if (holds_user_directory(e.path(), run)) {
        log_network_line("mirror: the user directory is not deleted as a spare entry: " + e.path().string());
        continue;
      }
      utils::try_delete_directory(e.path());
    } else if (!among(name) || !type_accepted(run.options.types, name)) {
      fs::remove(e.path(), ec);  // a link is removed as a link; failures are not reported
    }
  }
}

// One entry of a source listing, after checking that its name can be a path component.
struct Entry {
  std::string name;
  std::string renamed;
  UniversalTime time;
};

std::vector<Entry> checked_entries(const utils::Listing& listing, const shell::Path& source, Run& run) {
  std::vector<Entry> out;
  for (std::size_t k = 0; k < listing.names.size(); ++k) {
    std::string name = listing.names[k];
    std::string why;
    bool ok = true;
    // Listing link texts are HTML: markup is no file name; character references are decoded
    // ("a&amp;b.txt" is the file a&b.txt), then the name rules apply to the name itself.
    if (run.remote_source) {
      if (name.find_first_of("<>") != std::string::npos) {
        ok = false;
        why = "contains HTML markup";
      } else if (auto decoded = utils::decode_html_entities(name)) {
        name = *decoded;
      } else {
        ok = false;
        why = "contains an unknown HTML character reference";
      }
    }
    std::string component = is_directory_name(name) ? name.substr(0, name.size() - 1) : name;
    if (ok) ok = utils::single_path_component_p(component, &why);
    std::string renamed = renamed_full_name(name, run.options.rename);
    if (ok && renamed != name && !utils::single_path_component_p(renamed, &why)) ok = false;
    if (!ok) {
      log_network_line("mirror: entry " + quote_s(listing.names[k]) + " of " + path_s(source) + " skipped: " + why);
      continue;
    }
    out.push_back({name, renamed, listing.times[k]});
  }
  return out;
}

// A file of the signed code type of the run (its case ignored, as the loaders do); its signature is
// mirrored with it.
bool signed_code_p(const Run& run, const Entry& e) {
  if (!run.options.signed_pairs || is_directory_name(e.name)) return false;
  const std::optional<std::string> type = file_type_of(e.name);
  const std::string& code_type = run.options.signed_pairs->code_type;
  return type && std::equal(type->begin(), type->end(), code_type.begin(), code_type.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

const Entry* entry_named(const std::vector<Entry>& entries, const std::string& name) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

bool signature_of_listed_code_p(const Run& run, const std::vector<Entry>& entries, const Entry& e) {
  const std::string suffix = shell::kSignatureSuffix;
  if (!run.options.signed_pairs || !e.name.ends_with(suffix)) return false;
  const Entry* code = entry_named(entries, e.name.substr(0, e.name.size() - suffix.size()));
  return code && signed_code_p(run, *code);
}

std::vector<fs::path> sync_listed_pair(const shell::Path& source, const TargetGuard::Directory& target,
                                       const std::vector<Entry>& entries, const Entry& code, Run& run) {
  ListedPair pair;
  pair.code_source = child_of(source, code.name);
  pair.code_time = code.time;
  pair.code_target = *target.entry(code.renamed);
  const std::optional<fs::path> signature_target = target.entry(code.renamed + shell::kSignatureSuffix);
  if (!signature_target) {
    refuse("write", target.path() / (code.renamed + shell::kSignatureSuffix));
    return {};
  }
  pair.signature_target = *signature_target;
  if (const Entry* signature = entry_named(entries, code.name + shell::kSignatureSuffix))
    pair.signature = {child_of(source, signature->name), signature->time};
  return sync_signed_pair(*run.options.signed_pairs, pair, run.options.forcep);
}

CopyFileOptions copy_options(const SyncOptions& o) {
  return CopyFileOptions{o.if_file_exists, IfDoesNotExist::create, o.pathname_name_suffix, o.text_test};
}

std::vector<fs::path> dir_sync(const shell::Path& source, const fs::path& target, const std::vector<std::string>& exceptions,
                               std::optional<int> depth, Run& run, int nesting) {
  check_termination();
  if (nesting > kMaxNesting) throw RunLimitReached{std::to_string(kMaxNesting) + " nested folders"};
  std::optional<TargetGuard::Directory> checked;
  // Whether there is a local copy the student goes on with when the server refuses the folder.
  std::error_code probe;
  const bool had_local_copy = fs::is_directory(target, probe) && !fs::is_empty(target, probe);
  try {
    checked = run.guard.directory_inside(target);
    if (!checked) {
      refuse("directory", target);
      return {};
    }
    count_directory(run);
    create_directory_or_fail(target);
  } catch (const fs::filesystem_error& e) {
    note_storage_problem(run, e);  // the folder and everything below it keep their old copies
    return {};
  }
  if (depth && *depth <= 0) return {};
  utils::Listing listing;
  try {
    listing = directory_content(source);
  } catch (const utils::HttpErrorCondition& e) {
    // The folder keeps its local copy and nothing in it is deleted. A folder a run starts at that
    // the server lacks and this computer never had (a course without teacher files) is no fault.
    if (nesting == 0 && e.status_code() == 404 && !had_local_copy)
      log_network_line("mirror: the server has no folder " + source.url_path());
    else
      report_server_reply_fault(source, e);
    return {};
  } catch (const utils::HttpError& e) {
    report_server_reply_fault(source, e);
    return {};
  }
  std::vector<Entry> entries = checked_entries(listing, source, run);
  // On a slow server the student sees what is being fetched, folder by folder.
  const auto files = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !is_directory_name(e.name); });
  progress::message("Downloading " + source.url_path() + " (" + std::to_string(files) + (files == 1 ? " file" : " files") +
                    ")\u2026");

  rename_targ_files(*checked, run);
  if (run.options.delete_spare_p) {
    std::vector<std::string> present;
    for (const Entry& e : entries) present.push_back(e.name);
    for (const Entry& e : entries) present.push_back(e.renamed);
    // The last good signature of code the server still has stays until a new pair replaces it.
    for (const Entry& e : entries)
      if (signed_code_p(run, e)) present.push_back(e.renamed + shell::kSignatureSuffix);
    if (nesting == 0) present.insert(present.end(), run.options.kept_spare.begin(), run.options.kept_spare.end());
    dir_delete_spare(*checked, present, run);
  }

  std::vector<fs::path> written;
  for (const Entry& e : entries) {
    if (std::find(exceptions.begin(), exceptions.end(), e.name) != exceptions.end()) continue;
    if (!type_accepted(run.options.types, e.name)) continue;
    shell::Path source_entry = child_of(source, e.name);
    try {
    if (is_directory_name(e.name)) {
      fs::path target_entry = target / e.renamed.substr(0, e.renamed.size() - 1);
      std::optional<int> next;  // DEPTH-1-: n becomes n-1, T stays T
      if (depth) next = *depth - 1;
      auto sub = dir_sync(source_entry, target_entry, {}, next, run, nesting + 1);
      written.insert(written.end(), sub.begin(), sub.end());
    } else if (signature_of_listed_code_p(run, entries, e)) {
      continue;  // mirrored with its code
    } else {
      const std::optional<fs::path> target_entry = checked->entry(e.renamed);
      if (!target_entry) {
        refuse("write", target / e.renamed);
        continue;
      }
      std::vector<fs::path> files;
      if (signed_code_p(run, e))
        files = sync_listed_pair(source, *checked, entries, e, run);
      else
        files = sync_file(source_entry, *target_entry, e.time, run.options.forcep, copy_options(run.options));
      written.insert(written.end(), files.begin(), files.end());
      count_file(run, files);
    }
    } catch (const fs::filesystem_error& error) {
      note_storage_problem(run, error);  // this entry is skipped, the others go on
    } catch (const utils::HttpErrorCondition& error) {
      report_server_reply_fault(source_entry, error);  // the local copy of this file stays
    } catch (const utils::HttpError& error) {
      report_server_reply_fault(source_entry, error);
    }
  }
  return written;
}

bool local_inside(const fs::path& path, const fs::path& dir) {
  fs::path p = fs::weakly_canonical(path).lexically_normal();
  fs::path d = fs::weakly_canonical(dir).lexically_normal();
  std::string ps = p.string(), ds = d.string();
  if (!ps.empty() && ps.back() != '/') ps += '/';
  if (!ds.empty() && ds.back() != '/') ds += '/';
  return ps.compare(0, ds.size(), ds) == 0;
}

// A plain file (or a link) where a folder of the local mirror belongs, the mirror's own folder
// included, would keep the course from loading for good: it is renamed aside, never deleted, and
// the folder is mirrored anew.
void set_aside_files_in_the_way(const fs::path& target) {
  fs::path mirror = local_of(shell::local_sync_path()).lexically_normal();
  if (mirror.filename().empty()) mirror = mirror.parent_path();  // "sync/" names the folder "sync"
  const fs::path wanted = target.lexically_normal();
  auto [m, w] = std::mismatch(mirror.begin(), mirror.end(), wanted.begin(), wanted.end());
  if (m != mirror.end() && !(m->empty() && std::next(m) == mirror.end())) return;  // not inside the mirror
  std::vector<fs::path> steps{mirror};
  for (; w != wanted.end(); ++w)
    if (!w->empty()) steps.push_back(steps.back() / *w);
  for (const fs::path& dir : steps) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
    fs::path aside;
    for (int n = 1; n < 1000; ++n) {
      aside = dir.string() + ".damaged-" + std::to_string(n);
      if (!fs::exists(fs::symlink_status(aside, ec))) break;
    }
    fs::rename(dir, aside, ec);
    std::string text = "The folder \"" + dir.string() + "\" of the downloaded course files was a file";
    text += ec ? " that could not be renamed; the course files cannot be stored. "
               : "; it was kept as \"" + aside.string() + "\" and the files are downloaded anew. ";
    log_network_line("mirror: " + text);
    utils::log_error_to_file_noexcept(text);
    signal_user_warning(text);
    return;  // everything below it went with it
  }
}

void check_relative_subpath(const shell::Path& subpath) {
  for (const std::string& d : subpath.directory)
    if (!utils::single_path_component_p(d))
      throw SyncError(path_s(subpath) + " is not a directory name. ");
}

}  // namespace

void set_mirror_run_limits(const MirrorRunLimits& l) {
  std::lock_guard<std::mutex> lock(limits_mutex);
  limits = l;
}

MirrorRunLimits mirror_run_limits() {
  std::lock_guard<std::mutex> lock(limits_mutex);
  return limits;
}

FileRenamedHandler::FileRenamedHandler(std::function<void(const FileRenamedWarning&)> handler) {
  file_renamed_handlers.push_back(std::move(handler));
}

FileRenamedHandler::~FileRenamedHandler() { file_renamed_handlers.pop_back(); }

std::optional<UniversalTime> local_write_time(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<UniversalTime>(st.st_mtim.tv_sec) + utils::kUnixEpochUniversal;
}

void set_local_write_time(const fs::path& file, UniversalTime time) {
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(time - utils::kUnixEpochUniversal);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, file.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

std::pair<std::string, bool> renamed_path_name(const std::string& file_name, const RenameList& rename) {
  std::string name = utils::split_file_name(file_name).first;
  bool applied = false;
  for (const auto& [from, to] : rename) {
    if (from.empty()) continue;
    auto at = name.find(from);
    if (at == std::string::npos) continue;
    name.replace(at, from.size(), to);
    applied = true;
  }
  return {name, applied};
}

utils::Listing directory_content(const shell::Path& directory) {
  return shell::path_case(
      directory, [](const shell::Path& p) { return local_directory_content(local_of(p)); },
      [](const shell::Path& p) { return utils::url_directory_content(p); });
}

std::vector<std::uint8_t> read_vector(const shell::Path& file) {
  return shell::path_case(
      file, [](const shell::Path& p) { return utils::read_file_bytes(local_of(p)); },
      [](const shell::Path& p) { return utils::url_read_vector(p); });
}

std::unique_ptr<std::istream> make_text_input_stream(const std::vector<std::uint8_t>& bytes) {
  return std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
}

std::optional<fs::path> copy_file(const shell::Path& source, const fs::path& target, const CopyFileOptions& options) {
  const bool exists = utils::entry_exists(target);
  IfExistsPolicy policy = IfExistsPolicy::keep;
  std::optional<std::string> suffix = options.suffix;
  if (auto* fixed = std::get_if<IfExistsPolicy>(&options.if_exists)) {
    policy = *fixed;
  } else if (exists) {
    IfExistsDecision d = std::get<IfExistsFunction>(options.if_exists)(source, target);
    policy = d.policy;
    if (d.suffix_given) suffix = d.suffix;
  }
  if (exists && policy == IfExistsPolicy::keep) return std::nullopt;
  if (!exists && options.if_does_not_exist == IfDoesNotExist::error)
    throw fs::filesystem_error("File does not exist", target, std::make_error_code(std::errc::no_such_file_or_directory));

  std::vector<std::uint8_t> bytes = read_vector(source);
  if (options.text_test) {
    auto text = make_text_input_stream(bytes);
    if (!options.text_test(source, target, *text)) return std::nullopt;
  }
  if (exists && policy == IfExistsPolicy::rename) {
    fs::path new_name = utils::unique_file_name(target, suffix);
    signal_file_renamed({target, new_name});
    utils::try_rename_file(target, new_name);
  }
  fs::path written = target;
  utils::WriteMode mode = utils::WriteMode::replace;
  if (exists && policy == IfExistsPolicy::delete_or_new_name) {
    written = utils::delete_or_new_name(target, suffix);
    mode = utils::WriteMode::must_not_exist;
  } else if (policy == IfExistsPolicy::error || policy == IfExistsPolicy::rename ||
             policy == IfExistsPolicy::keep) {
    mode = utils::WriteMode::must_not_exist;
  }
  utils::write_file_whole(written, bytes, mode);
  return written;
}

std::vector<fs::path> sync_file(const shell::Path& source, const fs::path& target, UniversalTime time, bool forcep,
                                const CopyFileOptions& options) {
  // A symbolic link where a file belongs is no mirrored copy: it is replaced, never written through.
  if (!forcep && !fs::is_symlink(fs::symlink_status(target))) {
    auto existing = local_write_time(target);
    if (existing && *existing >= time) return {};
  }
  auto stored = copy_file(source, target, options);
  if (!stored) return {};
  set_local_write_time(*stored, time);  // the creation time is not settable on this platform
  return {*stored};
}

std::vector<fs::path> sync(const shell::Path& subpath, const SyncOptions& options) {
  shell::Path src_root = options.src_root ? *options.src_root : shell::remote_sync_path();
  shell::Path targ_root = options.targ_root ? *options.targ_root : shell::local_sync_path();
  for (const shell::Path* p : std::initializer_list<const shell::Path*>{&subpath, &src_root, &targ_root})
    if (!p->is_directory()) throw SyncError(path_s(*p) + " is not a directory name. ");
  check_relative_subpath(subpath);
  if (auto* flag = std::get_if<bool>(&options.targ_root_must_exist_p); flag && *flag) {
    if (!targ_root.is_remote() && !fs::is_directory(local_of(targ_root))) throw TargSyncRootDoesNotExist(targ_root);
  } else if (auto* must = std::get_if<shell::Path>(&options.targ_root_must_exist_p)) {
    if (!fs::is_directory(local_of(*must))) throw TargSyncRootDoesNotExist(*must);
  }
  // The exceptions are texts by their C++ type.
  if (!shell::local_path_p(targ_root)) throw SyncError(path_s(targ_root) + " is not a local pathnname. ");
  const bool remote_source = shell::remote_path_p(src_root);
  if (!remote_source) {
    fs::path s = local_of(src_root), t = local_of(targ_root);
    if (local_inside(t, s))
      throw SyncError("Cannot sync " + path_s(src_root) + " to a subdirectory (" + path_s(targ_root) + "). ");
    if (local_inside(s, t))
      throw SyncError("Cannot sync " + path_s(src_root) + " from a subdirectory (" + path_s(targ_root) + "). ");
  }

  Run run{options, TargetGuard(local_of(targ_root)), remote_source,
          options.delete_spare_p ? chosen_user_directory_path() : std::nullopt};
  shell::Path source = subpath.merged_onto(src_root);
  fs::path target = local_of(subpath.merged_onto(targ_root));
  auto tell_storage_problem = [&] {
    if (run.storage_problem && !storage_warning_given.exchange(true)) {
      std::string text = kMirrorNotStoredWarning;
      text.replace(text.find("~a"), 2, *run.storage_problem);
      signal_user_warning(text);
    }
  };
  auto step = [&] {
    try {
      auto written = dir_sync(source, target, options.exceptions, options.depth, run, 0);
      tell_storage_problem();
      return written;
    } catch (const RunLimitReached& stop) {
      std::string text = kMirrorRunStoppedWarning;
      text.replace(text.find("~a"), 2, stop.what);
      log_network_line("mirror: run of " + path_s(source) + " stopped after " + stop.what);
      signal_user_warning(text);
      tell_storage_problem();
      return run.written;
    }
  };
  if (!remote_source) return step();
  set_aside_files_in_the_way(target);
  return with_network(step).value_or(std::vector<fs::path>{});
}

}  // namespace net
