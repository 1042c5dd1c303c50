/*
 * Turns a generated HTML index page into parallel lists of entry names and modification times. The
 * page text runs through a plain substring scan for rows, cells and links, and a row counts only
 * when its second cell holds a link and its third a date. A row that does not fit is skipped
 * silently, while a page without a table raises HttpError. Names leave here as raw link text,
 * since url_directory_content does not call decode_html_entities.
 */
#include "net/listing.h"

#include <QString>
#include <cctype>
#include <ctime>

#include "net/http.h"

namespace utils {

// The opening tag is sought without its closing bracket, so attributes are accepted and skipped.
// The first closing tag after it ends the match, so nested elements of the same name are not
// balanced. Matching is case-sensitive.
std::optional<TagMatch> parse_tag(std::string_view text, std::string_view tag, std::size_t start) {
  if (start > text.size()) return std::nullopt;
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t at = text.find(open, start);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t gt = text.find('>', at);
  if (gt == std::string_view::npos) return std::nullopt;
  std::size_t inner_start = gt + 1;
  std::size_t end = text.find(close, inner_start);
  if (end == std::string_view::npos) return std::nullopt;
  return TagMatch{std::string(text.substr(inner_start, end - inner_start)), end + close.size()};
}

std::vector<std::string> parse_tags(std::string_view text, std::string_view tag, std::size_t start) {
  std::vector<std::string> out;
  while (auto m = parse_tag(text, tag, start)) {
    out.push_back(std::move(m->inner));
    // The end lies past the closing tag, so the start grows on every round and the loop
    // terminates.
    start = m->end;
  }
  return out;
}

std::vector<std::vector<std::string>> parse_table(std::string_view page) {
  std::vector<std::vector<std::string>> table;
  // Only td cells are collected, so a heading row built from th cells becomes an empty row, which
  // table_files_and_dates then drops.
  for (const std::string& row : parse_tags(page, "tr")) table.push_back(parse_tags(row, "td"));
  return table;
}

namespace {

// Does no bounds check: the caller must ensure that i + n does not exceed the size. parse_date
// guarantees this for date_at.
bool digits_at(std::string_view t, std::size_t i, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[i + k]))) return false;
  return true;
}

// Expects positions already checked by digits_at; "2024" builds up as 2, 20, 202, 2024.
int number_at(std::string_view t, std::size_t i, std::size_t n) {
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) v = v * 10 + (t[i + k] - '0');
  return v;
}

bool date_at(std::string_view t, std::size_t i) {
  return digits_at(t, i, 4) && t[i + 4] == '-' && digits_at(t, i + 5, 2) && t[i + 7] == '-' &&
         digits_at(t, i + 8, 2) && t[i + 10] == ' ' && digits_at(t, i + 11, 2) && t[i + 13] == ':' &&
         digits_at(t, i + 14, 2);
}

}  // namespace

std::optional<UniversalTime> parse_date(std::string_view text) {
  constexpr std::size_t kLength = 16;
  if (text.size() < kLength) return std::nullopt;
  // The bound keeps every offset that date_at reads, up to i + 15, inside the text. For 18
  // characters, i runs from 0 to 2.
  for (std::size_t i = 0; i + kLength <= text.size(); ++i) {
    if (!date_at(text, i)) continue;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024-09 is stored as 124 and 8.
    tm.tm_year = number_at(text, i, 4) - 1900;
    tm.tm_mon = number_at(text, i + 5, 2) - 1;
    tm.tm_mday = number_at(text, i + 8, 2);
    tm.tm_hour = number_at(text, i + 11, 2);
    tm.tm_min = number_at(text, i + 14, 2);
    tm.tm_sec = 0;
    tm.tm_isdst = -1;  // the local zone's own daylight-saving rule for that date
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    // Moves the origin from 1970 to 1900: a time_t of 0 becomes 2208988800.
    return static_cast<UniversalTime>(t) + kUnixEpochUniversal;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, UniversalTime>> table_files_and_dates(std::string_view page) {
  std::vector<std::pair<std::string, UniversalTime>> out;
  for (const auto& row : parse_table(page)) {
    // Must come before the accesses to row[1] and row[2] below.
    if (row.size() < 3) continue;
    auto link = parse_tag(row[1], "a");
    if (!link) continue;
    auto time = parse_date(row[2]);
    if (!time) continue;
    out.emplace_back(std::move(link->inner), *time);
  }
  return out;
}

namespace {

// The character of a numeric reference's digits ("38", "x26"), or none.
std::optional<std::uint32_t> numeric_reference(std::string_view digits) {
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  // Eight digits fit in 32 bits even in hexadecimal (0xFFFFFFFF), so the sum below cannot wrap
  // around before the range check.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t c = 0;
  for (char d : digits) {
    const int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                  : hex && std::isxdigit(static_cast<unsigned char>(d)) ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                                                         : -1;
    if (v < 0) return std::nullopt;
    // For "x26" this gives 2 and then 2 * 16 + 6 = 38, the ampersand.
    c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
  }
  // No NUL, no surrogate halves, nothing beyond Unicode.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

// Works in one pass and never rescans its output, so an encoded ampersand followed by "lt;" stays
// that literal text and does not become a less-than sign.
std::optional<std::string> decode_html_entities(std::string_view text) {
  static const std::pair<std::string_view, char> named[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t semicolon = text.find(';', i);
    // Leaves at most nine characters between the ampersand and the semicolon. A bare ampersand
    // with no semicolon close behind it refuses the whole text.
    if (semicolon == std::string_view::npos || semicolon - i > 10) return std::nullopt;
    const std::string_view body = text.substr(i + 1, semicolon - i - 1);
    bool known = false;
    if (!body.empty() && body[0] == '#') {
      if (auto c = numeric_reference(body.substr(1))) {
        const char32_t code = *c;
        out += QString::fromUcs4(&code, 1).toStdString();  // UTF-8
        known = true;
      }
    } else {
      for (const auto& [name, c] : named)
        if (body == name) {
          out += c;
          known = true;
        }
    }
    if (!known) return std::nullopt;
    // The loop's own increment then steps past the semicolon.
    i = semicolon;
  }
  return out;
}

Listing url_directory_content(const shell::Path& directory) {
  // A path with a file name is refused before any request is sent.
  if (!directory.name.empty()) throw HttpError("Not a remote directory: " + path_s(directory) + ". ");
  const std::string page = url_read_string(directory);
  // A page without a table (a login page between the student and the server) lists nothing: it
  // is no evidence that the directory is empty, and the mirror must not delete anything on it.
  if (!parse_tag(page, "table"))
    throw HttpError("The page of " + path_s(directory) + " is not a directory listing. ");
  Listing listing;
  // Both vectors grow together, so names[k] and times[k] describe the same entry, in page order. A
  // table without usable rows gives an empty listing, not an exception.
  for (auto& [name, time] : table_files_and_dates(page)) {
    listing.names.push_back(std::move(name));
    listing.times.push_back(time);
  }
  return listing;
}

}  // namespace utils
