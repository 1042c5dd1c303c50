/*
 * Checks and makes detached Ed25519 signatures with libsodium, with keys and signatures written as
 * hex text. A check reads the code file and its signature file whole, decodes the signature and
 * tries the given keys in turn; it answers with a sentence saying what failed, or none once a key
 * fits. The signing half produces the same hex form, so the text from sign_bytes can be stored as
 * a signature file.
 */
#include "shell/code_signatures.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace shell {
namespace {

// The static runs sodium_init once per process, even when threads race here. A negative result is
// kept, so later calls throw as well; 1 (already initialised) counts as success.
void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("The signature library could not be initialised.");
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string to_hex(const std::uint8_t* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// A missing file or a directory gives none instead of an exception, while an empty file gives an
// empty vector, which can still be signed and checked.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Two digits make one byte: "4f" gives 4 * 16 + 15 = 79. Empty text gives an empty vector, not
// none, so callers must check the size themselves.
std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<PublicKey> parse_public_key(const std::string& hex) {
  auto bytes = parse_hex(trim(hex));
  if (!bytes || bytes->size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::vector<PublicKey> parse_public_keys(const std::string& text) {
  std::vector<PublicKey> keys;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ';');) {
    std::istringstream words(part);
    for (std::string w; words >> w;)
      if (auto key = parse_public_key(w)) keys.push_back(*key);
  }
  return keys;
}

std::optional<std::string> signature_problem(const std::filesystem::path& file, const std::vector<PublicKey>& keys) {
  std::filesystem::path signature_path = file;
  // Appends to the file name itself: "a.wlib06" becomes "a.wlib06.sig".
  signature_path += kSignatureSuffix;
  return signature_problem(file, signature_path, keys);
}

std::optional<std::string> signature_problem(const std::filesystem::path& file, const std::filesystem::path& signature_path,
                                             const std::vector<PublicKey>& keys) {
  ensure_sodium();
  const auto bytes = read_bytes(file);
  if (!bytes) return "the file cannot be read. ";
  const auto signature_text = read_bytes(signature_path);
  if (!signature_text) return "it has no signature file. ";
  const auto signature = parse_hex(trim(std::string(signature_text->begin(), signature_text->end())));
  // The length must be settled before verifying, because libsodium takes a bare pointer and reads
  // crypto_sign_BYTES from it.
  if (!signature || signature->size() != crypto_sign_BYTES) return "its signature file is damaged. ";
  if (keys.empty()) return "no key to check its signature is trusted. ";
  // One matching key is enough, so an old and a new key can be listed side by side while signers
  // change over.
  for (const PublicKey& key : keys) {
    if (crypto_sign_verify_detached(signature->data(), bytes->data(), bytes->size(), key.data()) == 0)
      return std::nullopt;
  }
  return "its signature is not valid for any trusted key. ";
}

KeyPairHex make_key_pair() {
  ensure_sodium();
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  KeyPairHex pair{to_hex(sk, sizeof sk), to_hex(pk, sizeof pk)};
  // Wipes the raw secret key from the stack; the hex copy in the pair is the caller's to protect.
  sodium_memzero(sk, sizeof sk);
  return pair;
}

std::string sign_bytes(const std::vector<std::uint8_t>& bytes, const std::string& secret_key_hex) {
  ensure_sodium();
  auto secret = parse_hex(trim(secret_key_hex));
  if (!secret || secret->size() != crypto_sign_SECRETKEYBYTES)
    throw std::invalid_argument("The secret key must be 128 hex digits.");
  std::uint8_t signature[crypto_sign_BYTES];
  // The length output may be null because an Ed25519 signature has a fixed size.
  crypto_sign_detached(signature, nullptr, bytes.data(), bytes.size(), secret->data());
  sodium_memzero(secret->data(), secret->size());
  return to_hex(signature, sizeof signature);
}

}  // namespace shell
