#pragma once
// Compiled course libraries run with every right of the program, so one is loaded only when the
// detached signature beside it (NAME.wlib06.sig: the Ed25519 signature of the file's bytes, in
// hex) verifies with a trusted public key. Trusted keys come from the build setting, the
// preference ("MODEL" "Security") "Trusted Library Keys" (a list of hex strings, for course
// authors) and keys added for this run (the demo set-up and the tests).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace model {

using PublicKey = std::array<std::uint8_t, 32>;

inline constexpr const char* kLibrarySignatureSuffix = ".sig";

// The keys in force: build setting, preference, then the keys added for this run.
std::vector<PublicKey> trusted_library_keys();
// Adds a key (64 hex digits) for the rest of this run; false when the text is no key.
bool add_trusted_library_key(const std::string& hex);

// Why the library may not be loaded ("no signature file", "the signature does not match a
// trusted key", ...), or none when its signature is valid.
std::optional<std::string> library_signature_problem(const std::filesystem::path& library);

// For the signing tool: a new key pair (secret key of 64 bytes, public key of 32) in hex.
struct KeyPairHex {
  std::string secret_key;
  std::string public_key;
};
KeyPairHex make_library_key_pair();
// The signature (hex) of the bytes with a secret key given in hex; throws std::invalid_argument
// for a malformed key.
std::string sign_library_bytes(const std::vector<std::uint8_t>& bytes, const std::string& secret_key_hex);
std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text);

}  // namespace model
