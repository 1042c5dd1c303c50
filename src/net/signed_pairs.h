#pragma once
// One pair of signed code in a mirror run (see SignedPairs in net/sync.h): new files are staged
// beside the old pair and replace it only as a pair that arrived whole and verifies.
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "net/sync.h"

namespace net {

// A pair as the server lists it, and where its files go.
struct ListedPair {
  shell::Path code_source;
  UniversalTime code_time = 0;
  fs::path code_target;
  std::optional<std::pair<shell::Path, UniversalTime>> signature;  // none: the server lists no signature
  fs::path signature_target;
};

// Brings the local pair up to date; answers the files stored (none when nothing was newer or the
// new pair was refused). A network error is rethrown after the warning, the old pair untouched.
std::vector<fs::path> sync_signed_pair(const SignedPairs& pairs, const ListedPair& pair, bool forcep);

}  // namespace net
