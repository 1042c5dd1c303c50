#pragma once
// Compiled course libraries run with every right of the program, so one is loaded only when the
// detached signature beside it (NAME.wlib06.sig: the Ed25519 signature of the file's bytes, in
// hex) verifies with a trusted public key. Trusted keys come from the build setting, the
// preference ("MODEL" "Security") "Trusted Library Keys" (a list of hex strings, for course
// authors) and keys added for this run (the demo set-up and the tests).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/code_signatures.h"

namespace courses {

using shell::PublicKey;

inline constexpr const char* kLibrarySignatureSuffix = shell::kSignatureSuffix;

// The keys in force: build setting, preference, then the keys added for this run.
std::vector<PublicKey> trusted_library_keys();
// Adds a key (64 hex digits) for the rest of this run; false when the text is no key.
bool add_trusted_library_key(const std::string& hex);

// Why the library may not be loaded ("no signature file", "the signature does not match a
// trusted key", ...), or none when its signature is valid.
std::optional<std::string> library_signature_problem(const std::filesystem::path& library);
// The same check of a library with its signature in a file of another name (a new pair the mirror
// holds back until it verifies).
std::optional<std::string> library_pair_problem(const std::filesystem::path& library,
                                                const std::filesystem::path& signature);


}  // namespace courses
