/*
 * Works out which course a source folder holds, copies its served files to another folder and
 * tells how two trees differ. Year and name come from the folder's place or from its sources, and
 * the difference between the two years handed to the copying step decides how far dates move.
 * Copying comes first and dates are rewritten in the copies, so the sources keep theirs. Trees are
 * compared as maps from relative path to bytes, wherever they lie.
 */
#include "course_folder.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

#include "library_build.h"

namespace fs = std::filesystem;

namespace course_tool {

namespace {

bool four_digits(const std::string& s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string first_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

constexpr const char* kMetadataMarker = "#| varnix-plist:";

// Days from 1970-01-01 to the date (proleptic Gregorian), for the start time's move.
long long days_from_civil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and month lengths
  // follow one formula. For 2024-09-01: era 5, yoe 24, doy 184, doe 8950, and 730485 + 8950 -
  // 719468 gives day 19967.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097LL + static_cast<long long>(doe) - 719468;
}

// The years in :YEAR and :NEXT-COURSE-YEAR entries moved by SHIFT.
std::string shift_years(const std::string& text, int shift) {
  // The colon must stand right before the keyword, and the word boundary refuses longer numbers:
  // with a shift of 1, ":YEAR 2024" becomes ":YEAR 2025", while ":YEAR 20245" stays.
  static const std::regex year(R"((:(?:NEXT-COURSE-)?YEAR\s+)(\d{4})\b)", std::regex::icase);
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), year), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    out += (*it)[1].str() + std::to_string(std::stoi((*it)[2].str()) + shift);
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

std::string shift_start_time(const std::string& text, long long seconds) {
  static const std::regex start(R"((:START-TIME\s+)(\d+))", std::regex::icase);
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), start), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    out += (*it)[1].str() + std::to_string(std::stoll((*it)[2].str()) + seconds);
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

}  // namespace

std::optional<CourseIdentity> course_identity(const fs::path& dir) {
  // Resolving the path first lets "." or a symbolic link show the real YEAR/NAME folders.
  const fs::path absolute = fs::weakly_canonical(fs::absolute(dir));
  const std::string year = absolute.parent_path().filename().string();
  if (four_digits(year)) return CourseIdentity{std::stoi(year), absolute.filename().string()};
  // Both keys must be on the file's first line, :YEAR before :COURSE. The first file in name order
  // that has them decides.
  static const std::regex metadata(R"|(:YEAR\s+(\d{4}).*:COURSE\s+"([^"]+)")|", std::regex::icase);
  for (const fs::path& file : lisp_files_in(dir / "src")) {
    std::smatch m;
    const std::string line = first_line(file);
    if (line.rfind(kMetadataMarker, 0) == 0 && std::regex_search(line, m, metadata))
      return CourseIdentity{std::stoi(m[1].str()), m[2].str()};
  }
  return std::nullopt;
}

int current_academic_year() {
  // A value that is not exactly four digits is ignored and the clock decides.
  if (const char* forced = std::getenv("VX_ACADEMIC_YEAR"); forced && four_digits(forced)) return std::atoi(forced);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = local.tm_year + 1900;
  // tm_mon counts from 0. January 2025 gives 2024, September 2025 gives 2025.
  return local.tm_mon + 1 >= 9 ? year : year - 1;
}

std::vector<fs::path> lisp_files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".lisp") files.push_back(entry.path());
  // Directory iteration has no set order, and libraries are compiled in the order returned here.
  // Names compare as text, so "10 b.lisp" comes before "2 a.lisp".
  std::sort(files.begin(), files.end());
  return files;
}

void lay_out_course_files(const fs::path& dir, const fs::path& target, int from_year, int to_year) {
  const int year_shift = to_year - from_year;
  fs::create_directories(target);
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), dir);
    const std::string top = relative.begin()->string();
    const std::string name = it->path().filename().string();
    // The three names are left out at the top level only; a folder called help deeper down is
    // copied. Hidden names are skipped at every depth, except .keep.
    if ((it.depth() == 0 && (top == "library-sources" || top == "patches" || top == "help")) ||
        (!name.empty() && name[0] == '.' && name != ".keep")) {
      // Without this the iterator would still descend and copy what the skipped folder holds.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      fs::create_directories(target / relative);
    } else if (it->is_regular_file()) {
      fs::copy_file(it->path(), target / relative, fs::copy_options::overwrite_existing);
    }
  }
  if (year_shift == 0) return;
  // The start time moves by the days between 1 September of the two years.
  const long long seconds = (days_from_civil(to_year, 9, 1) - days_from_civil(from_year, 9, 1)) * 86400LL;
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->path().extension() != ".lisp") continue;
    std::string text;
    if (!read_file(it->path(), text)) continue;
    std::string moved;
    // Only the top plist.lisp has its whole text and start time moved. From 2023 to 2024 that is
    // 366 days, or 31622400 seconds, because of 29 February 2024.
    if (it->path() == target / "plist.lisp") {
      moved = shift_start_time(shift_years(text, year_shift), seconds);
    } else if (text.rfind(kMetadataMarker, 0) == 0) {
      const std::size_t end = text.find('\n');
      // Only the metadata line is changed, so a :YEAR in the code below it stays as written.
      moved = shift_years(text.substr(0, end), year_shift) + (end == std::string::npos ? "" : text.substr(end));
    } else {
      continue;
    }
    if (moved != text) write_file(it->path(), moved);
  }
}

std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // A missing root gives an empty map, so a first build reports each file as added.
  if (!fs::is_directory(root, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    read_file(entry.path(), bytes);
    files[fs::relative(entry.path(), root).generic_string()] = std::move(bytes);
  }
  return files;
}

TreeChanges compare_trees(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after, const std::string& prefix) {
  TreeChanges changes;
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old == before.end()) changes.lines.push_back("  added   " + prefix + path);
    else if (old->second != bytes) changes.lines.push_back("  changed " + prefix + path);
    else ++changes.unchanged;
  }
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) changes.lines.push_back("  removed " + prefix + path);
  return changes;
}

}  // namespace course_tool
