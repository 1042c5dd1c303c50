#include "model/courses/teacher_bindings.h"

#include <sodium.h>

#include <mutex>
#include <utility>

#include "embedded/boundary.h"
#include "model/courses/teacher_password.h"

namespace courses {
namespace {

std::mutex prompt_mutex;
TeacherPasswordPrompt password_prompt;

// The password lives only in this frame and is wiped once hashed.
std::optional<std::string> prompt_and_hash(const std::string& salt) {
  TeacherPasswordPrompt prompt;
  {
    std::lock_guard<std::mutex> lock(prompt_mutex);
    prompt = password_prompt;
  }
  if (!prompt) return std::nullopt;
  std::optional<std::string> password = prompt();
  if (!password) return std::nullopt;
  std::optional<std::string> hash = teacher_password_hash(*password, salt);
  sodium_memzero(password->data(), password->size());
  return hash;
}

}  // namespace

void set_teacher_password_prompt(TeacherPasswordPrompt prompt) {
  std::lock_guard<std::mutex> lock(prompt_mutex);
  password_prompt = std::move(prompt);
}

void install_teacher_bindings() {
  // (%TEACHER-PASSWORD-HASH salt) -> the decimal hash of the password asked for, or NIL.
  embedded::define_function("MODEL", "%TEACHER-PASSWORD-HASH", [](const std::vector<embedded::Value>& args) {
    std::optional<std::string> hash = prompt_and_hash(args.at(0).to_utf8());
    return hash ? embedded::make_string(*hash) : embedded::nil();
  });
  embedded::define_function("MODEL", "%TEACHER-DEFAULT-SALT", [](const std::vector<embedded::Value>&) {
    return embedded::make_string(kDefaultTeacherPasswordSalt);
  });
  // (%TEACHER-HASH-EQUAL-P a b): two decimal texts compared in constant time.
  embedded::define_function("MODEL", "%TEACHER-HASH-EQUAL-P", [](const std::vector<embedded::Value>& args) {
    return embedded::make_bool(teacher_hash_equal_p(args.at(0).to_utf8(), args.at(1).to_utf8()));
  });
}

}  // namespace courses
