#pragma once
// The course server's directory listings: the HTML index page the web server generates for a
// directory, in table form (one row per entry; the second cell holds a link with the entry name,
// the third the modification time "2024-09-12 10:34"). A small scanner for that layout, not an
// HTML parser.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/paths.h"

namespace utils {

// Universal time: whole seconds since 1900-01-01 00:00 GMT.
using UniversalTime = std::int64_t;
inline constexpr UniversalTime kUnixEpochUniversal = 2208988800LL;

struct Listing {
  std::vector<std::string> names;  // as shown in the link text; a directory with its trailing "/"
  std::vector<UniversalTime> times;
};

struct TagMatch {
  std::string inner;
  std::size_t end;  // just after the closing tag
};

std::optional<TagMatch> parse_tag(std::string_view text, std::string_view tag, std::size_t start = 0);
std::vector<std::string> parse_tags(std::string_view text, std::string_view tag, std::size_t start = 0);
std::vector<std::vector<std::string>> parse_table(std::string_view page);
// The first "YYYY-MM-DD hh:mm" in the text as local time of this machine, to the minute.
std::optional<UniversalTime> parse_date(std::string_view text);
std::vector<std::pair<std::string, UniversalTime>> table_files_and_dates(std::string_view page);

// A link text with its character references decoded (&amp; &lt; &gt; &quot; &apos; &#NN; &#xHH;),
// or none when it holds an '&' that starts no such reference.
std::optional<std::string> decode_html_entities(std::string_view text);

// URL-DIRECTORY-CONTENT: the names and times of a remote directory's entries.
Listing url_directory_content(const shell::Path& directory);

}  // namespace utils
