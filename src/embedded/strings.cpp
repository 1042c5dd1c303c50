/*
 * Converts text between UTF-8 and Lisp strings, one code point at a time. Incoming bytes are
 * decoded completely first, because the Lisp string is allocated at its final length. Malformed
 * bytes are replaced, while a Lisp object without text throws.
 */
#include "embedded/strings.h"

#include <stdexcept>
#include <vector>

namespace embedded {
namespace {

std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  // Each code point uses at least one byte, so this is enough room.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow; -1 marks one that cannot start a sequence.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + k >= s.size()) { valid = false; break; }
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) { valid = false; break; }
      // For C3 A9, the lead leaves 3, and 3 shifted by six bits joined with 29 hex gives E9 hex.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {  // a stray byte stands for itself as U+FFFD, the text goes on
      out.push_back(0xFFFD);
      // Only one byte is skipped, so after a broken E2 41 the 41 is still read as "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Two bytes carry 11 bits, three 16 and four 21, hence the limits.
void encode_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

cl_object utf8_to_lisp(std::string_view utf8) {
  std::vector<char32_t> cps = decode_utf8(utf8);
  cl_object s = ecl_alloc_simple_extended_string(cps.size());
  for (std::size_t i = 0; i < cps.size(); ++i) ecl_char_set(s, i, static_cast<ecl_character>(cps[i]));
  return s;
}

std::string lisp_to_utf8(cl_object object) {
  if (ECL_CHARACTERP(object)) {
    std::string out;
    encode_utf8(static_cast<char32_t>(ECL_CHAR_CODE(object)), out);
    return out;
  }
  // A symbol gives its bare name, without the package.
  if (ECL_SYMBOLP(object)) object = ecl_symbol_name(object);
  if (!ecl_stringp(object)) throw std::invalid_argument("not a string");
  std::string out;
  cl_index n = ecl_length(object);
  out.reserve(n);
  for (cl_index i = 0; i < n; ++i) encode_utf8(static_cast<char32_t>(ecl_char(object, i)), out);
  return out;
}

}  // namespace embedded
