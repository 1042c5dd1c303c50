#pragma once
// The teacher password's hash: Argon2id (libsodium) of the password with a salt made from the
// salt setting, written as one decimal integer (the content of the teacher file). The 256-bit
// result in decimal is exactly as strong as the encoded form; a number keeps the file format.
#include <optional>
#include <string>
#include <string_view>

namespace courses {

// The salt setting's default: a fixed text, the same in every installation, so that a teacher
// file made for a password serves on every computer.
inline constexpr std::string_view kDefaultTeacherPasswordSalt = "tabul";

// The decimal hash of the password; nullopt when the hash could not be computed (out of memory).
std::optional<std::string> teacher_password_hash(std::string_view password, std::string_view salt);

// Whether two decimal numbers are equal, in time that does not depend on where they differ.
bool teacher_hash_equal_p(std::string_view a, std::string_view b);

}  // namespace courses
