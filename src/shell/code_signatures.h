#pragma once
// Downloaded code (course libraries, program patches) runs with every right of the program, so it
// is loaded only when the detached signature beside it (FILE.sig: the Ed25519 signature of the
// file's bytes, in hex) verifies with a trusted public key. This is the one implementation of the
// check; each kind of code keeps its own list of trusted keys.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

using PublicKey = std::array<std::uint8_t, 32>;

inline constexpr const char* kSignatureSuffix = ".sig";

// The keys in a text of hex keys separated by blanks or semicolons (a build setting); words that
// are no key are skipped.
std::vector<PublicKey> parse_public_keys(const std::string& text);
// One key of 64 hex digits (blanks around it allowed).
std::optional<PublicKey> parse_public_key(const std::string& hex);
std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text);

// Why the file may not be loaded ("it has no signature file. ", "its signature is not valid for
// any trusted key. ", ...), or none when FILE.sig verifies with one of the keys.
std::optional<std::string> signature_problem(const std::filesystem::path& file, const std::vector<PublicKey>& keys);
// The same check with the signature in a file of another name (a new pair before it is stored).
std::optional<std::string> signature_problem(const std::filesystem::path& file, const std::filesystem::path& signature_file,
                                             const std::vector<PublicKey>& keys);

// For the signing tool: a new key pair (secret key of 64 bytes, public key of 32) in hex.
struct KeyPairHex {
  std::string secret_key;
  std::string public_key;
};
KeyPairHex make_key_pair();
// The signature (hex) of the bytes with a secret key given in hex; throws std::invalid_argument
// for a malformed key.
std::string sign_bytes(const std::vector<std::uint8_t>& bytes, const std::string& secret_key_hex);

}  // namespace shell
