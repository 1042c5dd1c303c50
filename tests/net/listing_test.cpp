// The listing scanner: real Apache listings, the table layout's corner cases and hostile pages.
#include <gtest/gtest.h>

#include <map>

#include "net/http.h"
#include "net/listing.h"
#include "net/net_test_util.h"
#include "support/tiny_server.h"
#include "support/apache_fixture.h"

using namespace net_test;
using testing_support::ApacheServer;
using utils::UniversalTime;

namespace {

// Moves a Unix time to the epoch the scanner's results use, so expected values can be built with
// local_time and compared directly.
UniversalTime universal(std::time_t t) { return static_cast<UniversalTime>(t) + utils::kUnixEpochUniversal; }

// Builds one table row with the name in the second cell and the time in the third. The link text
// goes in unescaped, so a test can pass entities or nested tags, and the href stays "x", so an
// expected name can only have come from the link text.
std::string row(const std::string& link_text, const std::string& time) {
  return "<tr><td valign=\"top\">&nbsp;</td><td><a href=\"x\">" + link_text + "</a></td><td align=\"right\">" + time +
         "  </td><td align=\"right\">  5 </td></tr>\n";
}

}  // namespace

TEST(Listing, ReadsARealApacheListing) {
  ScopedDir docroot("docroot");
  fs::path dir = docroot.path / "varnix" / "courses" / "2024" / "VX1";
  write_text(dir / "lecture01.txt", "one");
  write_text(dir / "a b.lisp", "two");
  write_text(dir / "čeština.lisp", "three");
  fs::create_directories(dir / "src");
  // The 56 seconds are there to be lost: a listing shows minutes only, so 10:34:56 is expected
  // back as 10:34:00.
  set_mtime(dir / "lecture01.txt", local_time(2024, 9, 12, 10, 34, 56));
  set_mtime(dir / "a b.lisp", local_time(2024, 1, 2, 3, 4, 0));
  set_mtime(dir / "čeština.lisp", local_time(2023, 7, 1, 23, 59, 59));  // daylight-saving time, if any
  set_mtime(dir / "src", local_time(2024, 10, 1, 8, 0, 0));
  ApacheServer apache(docroot.path);
  shell::set_server_address("127.0.0.1", apache.port());

  utils::Listing l = utils::url_directory_content(remote_dir({"courses", "2024", "VX1"}));
  // The two vectors run in parallel, names[k] belonging to times[k], so equal sizes must hold
  // before the loop indexes both.
  ASSERT_EQ(l.names.size(), l.times.size());
  std::map<std::string, UniversalTime> entries;
  // Collecting into a map makes the comparison independent of the order in which the server sorts
  // its rows.
  for (std::size_t k = 0; k < l.names.size(); ++k) entries[l.names[k]] = l.times[k];
  EXPECT_EQ(entries, (std::map<std::string, UniversalTime>{{"a b.lisp", universal(local_time(2024, 1, 2, 3, 4))},
                                                           {"lecture01.txt", universal(local_time(2024, 9, 12, 10, 34))},
                                                           {"src/", universal(local_time(2024, 10, 1, 8, 0))},
                                                           {"čeština.lisp", universal(local_time(2023, 7, 1, 23, 59))}}))
      << "no parent-directory or heading row; names as on disk; times to the minute";

  shell::Path file = remote_file({"courses"}, "x.lisp");
  try {
    utils::url_directory_content(file);
    ADD_FAILURE();
  } catch (const utils::HttpError& e) {
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text varies with the port.
    EXPECT_EQ(std::string(e.what()).rfind("Not a remote directory: #P\"http://", 0), 0u) << e.what();
  }
  EXPECT_THROW(utils::url_directory_content(remote_dir({"courses", "1999"})), utils::HttpErrorCondition);
}

TEST(Listing, TableCornerCases) {
  // Of the eleven rows six survive. The heading has no td cells, the parent row no date, and the
  // last three lack a third cell, a link and a two-digit month.
  std::string page =
      "<table><tr><th><a href=\"?C=N\">Name</a></th><th>Last modified</th></tr>\n"
      "<tr><td>&nbsp;</td><td><a href=\"/\">Parent Directory</a></td><td>&nbsp;</td><td>-</td></tr>\n" +
      row("lecture01.txt", "2024-09-12 10:34") + row("sub/", "2024-09-13 11:00") +
      row("a&amp;b <b>x</b>.txt", "2024-09-12 10:34") + row("twice.txt", "2024-01-01 00:00") +
      row("twice.txt", "2024-01-01 00:01") + row("seconds.txt", "2024-09-12 10:34:56") +
      "<tr><td>only</td><td><a>two cells</a></td></tr>\n"
      "<tr><td></td><td>no link</td><td>2024-09-12 10:34</td></tr>\n"
      "<tr><td></td><td><a href=x>bad date</a></td><td>2024-9-12 10:34</td></tr>\n"
      "</table>";
  auto pairs = utils::table_files_and_dates(page);
  std::vector<std::string> names;
  for (auto& [n, t] : pairs) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"lecture01.txt", "sub/", "a&amp;b <b>x</b>.txt", "twice.txt",
                                             "twice.txt", "seconds.txt"}))
      << "link text exactly as in the page, undecoded";
  ASSERT_EQ(pairs.size(), 6u);
  EXPECT_EQ(pairs[0].second, universal(local_time(2024, 9, 12, 10, 34)));
  EXPECT_EQ(pairs[5].second, universal(local_time(2024, 9, 12, 10, 34))) << "seconds are dropped";
  // A repeated name is not merged: both rows stay in page order, and 00:01 minus 00:00 gives 60
  // seconds.
  EXPECT_EQ(pairs[4].second - pairs[3].second, 60);
}

TEST(Listing, TagScanning) {
  // "<a" also matches the start of a longer tag name; nesting is not understood.
  auto m = utils::parse_tag("x <abbr>t</abbr> <a href=1>link</a>", "a");
  ASSERT_TRUE(m);
  // The match opens at "<abbr>" and the inner text runs from its ">" to the first "</a>";
  // "</abbr>" does not end it because the closing tag is matched whole.
  EXPECT_EQ(m->inner, "t</abbr> <a href=1>link");
  EXPECT_FALSE(utils::parse_tag("<td>open only", "td"));
  EXPECT_FALSE(utils::parse_tag("<td no close bracket", "td"));
  EXPECT_FALSE(utils::parse_tag("<TD>upper</TD>", "td")) << "case-sensitive";
  EXPECT_EQ(utils::parse_tags("<td>1</td><td>2</td><td>3", "td"), (std::vector<std::string>{"1", "2"}));
  // Offset 5 is the first "</td>", so the next opening found is the second cell's.
  EXPECT_EQ(utils::parse_tags("<td>1</td><td>2</td>", "td", 5), (std::vector<std::string>{"2"}));
  // With 15 characters this is one short of the full "YYYY-MM-DD hh:mm".
  EXPECT_FALSE(utils::parse_date("2024-09-12 10:3"));
  EXPECT_FALSE(utils::parse_date("no date here at all"));
  EXPECT_EQ(utils::parse_date("  2024-02-29 23:59  "), universal(local_time(2024, 2, 29, 23, 59)));
}

TEST(Listing, HostilePagesGiveRawNamesOrNothing) {
  // Names a server could send: the scanner hands them over as they are; the mirror checks them.
  std::string page = row("../escape.txt", "2024-01-01 00:00") + row("a/b.txt", "2024-01-01 00:00") +
                     row(std::string("ctl\x01.txt"), "2024-01-01 00:00") + row("..", "2024-01-01 00:00");
  EXPECT_EQ(utils::table_files_and_dates(page).size(), 4u);

  // Many rows: linear scanning over a large page.
  std::string big;
  for (int i = 0; i < 100000; ++i) big += row("f" + std::to_string(i) + ".txt", "2024-01-01 00:00");
  auto pairs = utils::table_files_and_dates(big);
  // Must stop the test on a mismatch, since back() on an empty vector is undefined.
  ASSERT_EQ(pairs.size(), 100000u);
  EXPECT_EQ(pairs.back().first, "f99999.txt");

  // Openings that never close, and a huge cell without a date.
  std::string unclosed(2'000'000, ' ');
  // Overwrites four characters with four, so the length stays 2,000,000 and the page holds 200,000
  // openings. Searching to the end of the page again from each one would take far too long.
  for (std::size_t i = 0; i < unclosed.size(); i += 10) unclosed.replace(i, 4, "<tr>");
  EXPECT_TRUE(utils::table_files_and_dates(unclosed).empty());
  // The row is well formed and has a link; only the missing date in its third cell drops it.
  std::string wide = "<tr><td></td><td><a>n</a></td><td>" + std::string(3'000'000, '1') + "</td></tr>";
  EXPECT_TRUE(utils::table_files_and_dates(wide).empty());
  EXPECT_TRUE(utils::table_files_and_dates("not html at all").empty());
}
