#include "model/courses/teacher_password.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace courses {
namespace {

constexpr std::size_t kHashBytes = 32;
constexpr std::size_t kDecimalDigits = 78;  // 2^256 has 78 decimal digits

// Big-endian bytes as a decimal number, by repeated division by ten.
std::string decimal_of(std::array<unsigned char, kHashBytes> bytes) {
  std::string digits;
  bool nonzero = true;
  while (nonzero) {
    unsigned remainder = 0;
    nonzero = false;
    for (unsigned char& b : bytes) {
      const unsigned value = remainder * 256 + b;
      b = static_cast<unsigned char>(value / 10);
      remainder = value % 10;
      if (b) nonzero = true;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// A decimal text without leading zeros, padded on the left to a fixed width; nullopt when it is
// not a decimal number of at most that width.
std::optional<std::array<char, kDecimalDigits>> padded(std::string_view text) {
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.empty() || text.size() > kDecimalDigits) return std::nullopt;
  std::array<char, kDecimalDigits> out;
  out.fill('0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    out[kDecimalDigits - text.size() + i] = text[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> teacher_password_hash(std::string_view password, std::string_view salt) {
  if (sodium_init() < 0) return std::nullopt;
  // Argon2id wants a salt of exactly 16 bytes: the setting's text is hashed down to that.
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt_bytes{};
  crypto_generichash(salt_bytes.data(), salt_bytes.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                     salt.size(), nullptr, 0);
  std::array<unsigned char, kHashBytes> key{};
  if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt_bytes.data(),
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  std::string text = decimal_of(key);
  sodium_memzero(key.data(), key.size());
  return text;
}

bool teacher_hash_equal_p(std::string_view a, std::string_view b) {
  auto pa = padded(a);
  auto pb = padded(b);
  if (!pa || !pb) return false;
  return sodium_memcmp(pa->data(), pb->data(), kDecimalDigits) == 0;
}

}  // namespace courses
