/*
 * Gathers the public keys in force and hands them to the shell's signature check. Both checks
 * build the key list anew, so a key added during the run counts from the next check on.
 */
#include "model/courses/library_signatures.h"

#include <mutex>

#include "shell/build_settings.h"
#include "shell/preferences.h"

namespace courses {
namespace {

// Guards added_keys, which one thread may extend while another copies it.
std::mutex added_mutex;
std::vector<PublicKey> added_keys;

}  // namespace

std::vector<PublicKey> trusted_library_keys() {
  std::vector<PublicKey> keys = shell::parse_public_keys(shell::build::kTrustedLibraryKeys);
  try {
    const shell::LispData setting =
        user_preference_with_default({"MODEL", "Security"}, "Trusted Library Keys", shell::LispData::nil());
    // A setting that is no list, and items that are not strings or do not parse, are skipped
    // silently; the remaining keys still count.
    if (setting.is_list())
      for (const auto& item : setting.items())
        if (item.is_string())
          if (auto key = shell::parse_public_key(item.text())) keys.push_back(*key);
  } catch (const std::exception&) {
    // No preferences store (tools): the build setting and the added keys stay.
  }
  // Taken only after the preference lookup, which therefore never runs under this mutex.
  std::lock_guard<std::mutex> lock(added_mutex);
  keys.insert(keys.end(), added_keys.begin(), added_keys.end());
  return keys;
}

bool add_trusted_library_key(const std::string& hex) {
  auto key = shell::parse_public_key(hex);
  if (!key) return false;
  std::lock_guard<std::mutex> lock(added_mutex);
  added_keys.push_back(*key);
  return true;
}

std::optional<std::string> library_signature_problem(const std::filesystem::path& library) {
  return shell::signature_problem(library, trusted_library_keys());
}

std::optional<std::string> library_pair_problem(const std::filesystem::path& library,
                                                const std::filesystem::path& signature) {
  return shell::signature_problem(library, signature, trusted_library_keys());
}

}  // namespace courses
