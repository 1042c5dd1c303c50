#include "net/signed_pairs.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "net/file_ops.h"
#include "net/http.h"
#include "net/network.h"

namespace net {
namespace {

// A new file of a pair, held under a name that no loader, file tree or local listing picks up (and
// that another program mirroring into the same folder does not use); removed again unless it was
// moved into place. One left by a run that was cut off is a spare file to the next run.
class StagedFile {
 public:
  explicit StagedFile(const fs::path& target)
      : path_(target.parent_path() /
              (".vx-partial-" + std::to_string(::getpid()) + "-" + target.filename().string() + ".new")) {}
  ~StagedFile() {
    std::error_code ec;
    if (held_) fs::remove(path_, ec);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Downloaded whole (and on the disk) with the listing's time, which it keeps when moved.
  void fetch(const shell::Path& source, UniversalTime time) {
    const std::vector<std::uint8_t> bytes = read_vector(source);
    held_ = true;
    utils::write_file_whole(path_, bytes, utils::WriteMode::replace);
    set_local_write_time(path_, time);
  }
  bool held() const { return held_; }
  const fs::path& path() const { return path_; }
  void move_to(const fs::path& target) {
    fs::rename(path_, target);
    held_ = false;
  }

 private:
  fs::path path_;
  bool held_ = false;
};

bool out_of_date(const fs::path& target, UniversalTime time, bool forcep) {
  // A symbolic link where a file belongs is no mirrored copy: it is replaced, never written through.
  if (forcep || fs::is_symlink(fs::symlink_status(target))) return true;
  const auto existing = local_write_time(target);
  return !existing || *existing < time;
}

// The warning's text: the kind of code, the file's name and the reason, in the order of the control
// (each directive is looked for after the text put before it, which may hold a "~" of its own).
std::string pair_warning(std::string control, const SignedPairs& pairs, const fs::path& code,
                         const std::string& reason = "") {
  std::size_t from = 0;
  auto put = [&](const char* directive, const std::string& text) {
    const auto at = control.find(directive, from);
    if (at == std::string::npos) return;
    control.replace(at, 2, text);
    from = at + text.size();
  };
  put("~a", pairs.kind);
  put("~s", utils::quote_s(code.filename().string()));
  put("~a", reason);
  return control;
}

// A folder where a file of the pair belongs cannot be replaced: found before either file moves.
void check_replaceable(const StagedFile& staged, const fs::path& target) {
  if (staged.held() && fs::is_directory(fs::symlink_status(target)))
    throw fs::filesystem_error("Cannot store file", target, std::make_error_code(std::errc::is_a_directory));
}

}  // namespace

std::vector<fs::path> sync_signed_pair(const SignedPairs& pairs, const ListedPair& pair, bool forcep) {
  const bool code_new = out_of_date(pair.code_target, pair.code_time, forcep);
  const bool signature_new = pair.signature && out_of_date(pair.signature_target, pair.signature->second, forcep);
  if (!code_new && !signature_new) return {};
  const bool previous = utils::entry_exists(pair.code_target);
  StagedFile code(pair.code_target), signature(pair.signature_target);
  auto incomplete = [&](const std::exception& error) {
    log_network_line("mirror: new pair of " + pair.code_target.string() + " incomplete, not stored: " + error.what());
    signal_user_warning(pair_warning(previous ? kPairIncompleteWarning : kNewPairIncompleteWarning, pairs, pair.code_target));
  };
  try {
    if (code_new) code.fetch(pair.code_source, pair.code_time);
    if (signature_new) signature.fetch(pair.signature->first, pair.signature->second);
  } catch (const utils::SocketError& e) {
    incomplete(e);
    throw;
  } catch (const utils::HttpError& e) {
    // The mirror tells the student about the reply; the previous pair stays.
    log_network_line("mirror: new pair of " + pair.code_target.string() + " not stored: " + e.what());
    throw;
  } catch (const utils::HttpErrorCondition& e) {
    log_network_line("mirror: new pair of " + pair.code_target.string() + " not stored: " + e.what());
    throw;
  }
  const fs::path& code_file = code.held() ? code.path() : pair.code_target;
  const fs::path& signature_file = signature.held() ? signature.path() : pair.signature_target;
  if (const auto problem = pairs.problem(code_file, signature_file)) {
    log_network_line("mirror: new pair of " + pair.code_target.string() + " refused, not stored: " + *problem);
    signal_user_warning(pair_warning(previous ? kPairNotVerifiedWarning : kNewPairNotVerifiedWarning, pairs,
                                     pair.code_target, *problem));
    return {};
  }
  check_replaceable(code, pair.code_target);
  check_replaceable(signature, pair.signature_target);
  std::vector<fs::path> stored;
  for (auto [staged, target] : {std::pair{&code, &pair.code_target}, std::pair{&signature, &pair.signature_target}}) {
    if (!staged->held()) continue;
    staged->move_to(*target);
    stored.push_back(*target);
  }
  utils::sync_directory(pair.code_target.parent_path());
  return stored;
}

}  // namespace net
