// The system's own mirror runs against a real Apache httpd: student files with their year and
// lecture rules, teacher files, the start-up runs and the version check.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "net/course_sync.h"
#include "net/metadata_line.h"
#include "net/net_test_util.h"
#include "net/network.h"
#include "shell/patches.h"
#include "shell/user_warning.h"
#include "support/apache_fixture.h"

using namespace net_test;
using testing_support::ApacheServer;

namespace {

// Mirrors files from an Apache httpd that serves a temporary folder, and judges the result by the
// local files left behind and the warnings raised. A test builds a Server, fills its folder with
// put, calls start, which launches httpd and points the program at its port, and then runs the
// sync functions. The metadata test needs no server: it checks the reading of the first line, from
// which the student file rules take year and lecture. Whether the network is used and which server
// is asked is state shared by the whole process, so each Server begins by going online.
const std::time_t t0 = local_time(2024, 9, 12, 10, 34);

// Builds a first line the metadata reader accepts: the lower-case marker stands at the very start
// and the line break ends it. The cases below with an upper-case marker or a leading blank yield
// no metadata.
std::string line(const std::string& plist) { return "#| varnix-plist: " + plist + " |#\n"; }

// A served folder, a local folder, the httpd between them and the warnings raised while it lives.
// The order of the members matters, since they are built from top to bottom and destroyed in
// reverse.
struct Server {
  // Each test starts online, also when several run in one process.
  bool online = (net::set_use_network_at_start(true), true);
  ScopedDir docroot{"docroot"};
  ScopedDir local{"local"};
  // Empty until start, so that the files can be put in place first. Declared after docroot, it is
  // destroyed first, and httpd stops before the folder it serves goes away.
  std::optional<ApacheServer> apache;
  std::vector<std::string> warnings;
  // The lambda keeps this, so a Server must not be copied or moved. The handler is destroyed
  // before the vector it appends to.
  utils::UserWarningHandler collect{[this](const std::string& w) { warnings.push_back(w); }};

  fs::path server(const std::string& rel) const { return docroot.path / "varnix" / rel; }
  // Sets a fixed modification time, so that a served file's age does not depend on when the test
  // runs.
  void put(const std::string& rel, const std::string& text, std::time_t time = t0) {
    write_text(server(rel), text);
    set_mtime(server(rel), time);
  }
  // Creates the folder even when a test has put nothing into it. The address can be set only after
  // httpd is up, because the port comes from the running server.
  void start() {
    fs::create_directories(docroot.path / "varnix");
    apache.emplace(docroot.path);
    shell::set_server_address("127.0.0.1", apache->port());
  }
};

// Lists one level only, with subfolders by name as well as files. Being a set, it can be compared
// whatever order the file system returns; a missing folder throws.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace

TEST(MetadataLine, ReadsYearCourseAndLectureAsData) {
  using net::metadata_line::Metadata;
  // An empty optional means the value was not read. A malformed list loses everything, also what
  // stood before the bad part: (:YEAR 2024 :COURSE) has a key without a value and does not even
  // give 2024.
  struct Case {
    std::string text;
    std::optional<std::int64_t> year;
    std::optional<std::string> course;
    std::optional<std::int64_t> lecture;
  } cases[] = {
      {line("(:YEAR 2024 :COURSE \"vx1\" :LECTURE 2)") + "(code)", 2024, "vx1", 2},
      {line("(:lecture 3 :unknown (1 \"2\" x) :year 2023. :course \"A \\\"B\\\"\")"), 2023, "A \"B\"", 3},
      {"#| VARNIX-PLIST: (:YEAR 2024) |#\n", {}, {}, {}},
      {" #| varnix-plist: (:YEAR 2024) |#\n", {}, {}, {}},
      {line("(:YEAR 2024 :COURSE)"), {}, {}, {}},
      {"#| varnix-plist: (:YEAR 2024 |#\n", {}, {}, {}},
      {line("(:YEAR #.(run-something) :COURSE \"VX1\")"), {}, {}, {}},
      {line("(:YEAR 2024 \"not a key\" 1)"), {}, {}, {}},
      {line("(:YEAR cl-user::x :COURSE \"VX1\")"), {}, {}, {}},
      {line(std::string(100, '(') + std::string(100, ')')), {}, {}, {}},
      {"", {}, {}, {}},
  };
  // The second case shows that keys may come in either letter case and in a different order, that
  // unknown keys are skipped with their nested values, and that 2023. with Lisp's decimal point is
  // an integer. The #. case must give nothing, since a Lisp reader would run the form behind it.
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    Metadata m = net::metadata_line::read_metadata(in);
    EXPECT_EQ(m.year, c.year) << c.text;
    EXPECT_EQ(m.course, c.course) << c.text;
    EXPECT_EQ(m.lecture, c.lecture) << c.text;
  }
}

TEST(StudentFiles, YearAndLectureRules) {
  Server s;
  const std::string student = "courses/2024/VX1/student/";
  s.put(student + "student.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 1)") + "(server 2024)");
  s.put(student + "lists.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 2)") + "(server lists)");
  s.put(student + "later.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 5)") + "(later)");
  s.put(student + "plain.lisp", "(no metadata)");
  s.put(student + "old_names.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 1)") + "(renamed)");
  s.put(student + "notes.txt", "not lisp");
  s.start();

  fs::path user = s.local.path / "VX Varnix" / "VX1";
  write_text(user / "student.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 1)") + "(my work)");
  write_text(user / "lists.lisp", line("(:YEAR 2023 :COURSE \"VX1\" :LECTURE 2)") + "(last year)");
  write_text(user / "mine.lisp", "(my own file)");

  // At lecture 3 the files of lectures 1 and 2 are due and later.lisp of lecture 5 is held back.
  // The pair replaces a part of the name, so old_names.lisp is stored as new_names.lisp.
  net::StudentFilesCourse course{"VX1", 2024, 3, {{"old", "new"}}};
  net::StudentFilesPlaces places;
  places.remote = [] { return shell::remote_sync_path(shell::Path::relative("courses/2024/VX1/student/")); };
  places.local = [&] { return local_dir(user); };
  auto written = net::download_student_files(course, places);

  std::set<std::string> stored;
  for (const auto& f : written) stored.insert(f.filename().string());
  // student.lisp is absent because the local copy is already of 2024, and notes.txt because it is
  // no Lisp file. plain.lisp has no lecture to hold it back.
  EXPECT_EQ(stored, (std::set<std::string>{"lists.lisp", "plain.lisp", "new_names.lisp"}));
  EXPECT_EQ(files_in(user), (std::set<std::string>{"student.lisp", "lists.lisp", "lists-2023.lisp", "plain.lisp",
                                                   "new_names.lisp", "mine.lisp"}));
  EXPECT_EQ(read_text(user / "student.lisp").find("(my work)") != std::string::npos, true)
      << "a file of the course's year is never overwritten, even with forcep";
  EXPECT_NE(read_text(user / "lists-2023.lisp").find("(last year)"), std::string::npos);
  EXPECT_NE(read_text(user / "lists.lisp").find("(server lists)"), std::string::npos);
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{"Renaming file \"lists.lisp\" to \"lists-2023.lisp\" because it belongs to the "
                                      "course from a different year. The current version will be downloaded. "}));

  // A second run changes nothing: every file is now of this year or the student's own.
  s.warnings.clear();
  // The year 20x4 is no number, so this file now counts as one without a year and is moved aside,
  // not overwritten. The same happens to plain.lisp, whose served text has no metadata: it is
  // fetched anew on this run too. lists.lisp and new_names.lisp carry 2024 and stay.
  write_text(user / "student.lisp", "#| varnix-plist: (:YEAR 20x4 :COURSE |#\n(my work, the line damaged)");
  auto again = net::download_student_files(course, places);
  std::set<std::string> again_names;
  for (const auto& f : again) again_names.insert(f.filename().string());
  EXPECT_EQ(again_names, (std::set<std::string>{"plain.lisp", "student.lisp"})) << "a file without metadata is of no year";
  EXPECT_EQ(files_in(user).count("plain-1.lisp"), 1u);
  EXPECT_NE(read_text(user / "student-1.lisp").find("(my work, the line damaged)"), std::string::npos);
  // The warning says what the first line held, not that the file is of another year.
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "Renaming file \"plain.lisp\" to \"plain-1.lisp\" because its first line does not say which year's "
                "course it belongs to. The current version will be downloaded. ",
                "Renaming file \"student.lisp\" to \"student-1.lisp\" because the course information in its first "
                "line is damaged (no year can be read from it). The current version will be downloaded. "}));
}

TEST(StudentFiles, MissingUserDirectoryTakesTheDefaultLocation) {
  Server s;
  s.put("courses/2024/VX1/student/student.lisp", line("(:YEAR 2024 :COURSE \"VX1\" :LECTURE 1)") + "(x)");
  s.start();
  fs::path chosen = s.local.path / "gone" / "VX Varnix";
  fs::path fallback = s.local.path / "documents" / "VX Varnix";
  // Shared by the three callbacks below. Once it is set, local leads to the fallback and user_path
  // has nothing to report, so the download must ask for the local folder again after the reset.
  bool reset = false;
  net::StudentFilesCourse course{"VX1", 2024, 3, {}};
  net::StudentFilesPlaces places;
  places.remote = [] { return shell::remote_sync_path(shell::Path::relative("courses/2024/VX1/student/")); };
  places.local = [&] { return local_dir((reset ? fallback : chosen) / "VX1"); };
  places.user_path = [&]() -> std::optional<shell::Path> {
    if (reset) return std::nullopt;
    return local_dir(chosen);
  };
  places.reset_user_path = [&] { reset = true; };

  // Without a handler the missing folder is an exception, and it is not quietly created.
  EXPECT_THROW(net::download_student_files(course, places), net::TargSyncRootDoesNotExist);
  EXPECT_FALSE(fs::exists(chosen));

  int asked = 0;
  // Returning true agrees to the default location. The handler is told the folder the user chose,
  // not the course folder VX1 below it, and is asked just once.
  auto written = net::download_student_files(course, places, [&](const net::TargSyncRootDoesNotExist& e) {
    ++asked;
    EXPECT_EQ(e.pathname(), local_dir(chosen));
    return true;
  });
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], fallback / "VX1" / "student.lisp");
  EXPECT_FALSE(fs::exists(chosen)) << "nothing is written to the old place";
}

TEST(StartupRuns, PatchesRootTeacherFilesAndVersionCheck) {
  Server s;
  s.put("minimal-version.txt", "205\n");
  // A patch signed with a key trusted for this run, and its signature.
  const shell::KeyPairHex key = shell::make_key_pair();
  ASSERT_TRUE(shell::add_trusted_patch_key(key.public_key));
  s.put("patches/p1.wpatch06", "patch");
  // The signature covers the five bytes of the patch text put above, so the two must be changed
  // together.
  s.put("patches/p1.wpatch06.sig", shell::sign_bytes({'p', 'a', 't', 'c', 'h'}, key.secret_key));
  s.put("patches/readme.txt", "no");
  s.put("help/help.html", "help");
  s.put("courses/2024/VX1/plist.lisp", "()");
  s.put("courses/2024/VX1/teacher/tests.lisp", "(tests)");
  s.start();
  // The marker's 205 is itself still accepted; 204 further down is the first version refused.
  EXPECT_TRUE(net::check_app_version(205));
  EXPECT_TRUE(net::check_app_version(206));

  fs::path sync = shell::local_sync_path().to_local();
  // Neither this file nor spare.lisp exists on the server, so the mirror runs have to delete them.
  // readme.txt is the opposite case: it is served among the patches but not fetched.
  write_text(sync / "patches" / "stale.wpatch06", "stale");
  write_text(sync / "courses" / "2024" / "VX1" / "teacher" / "spare.lisp", "spare");
  net::sync_patches();
  EXPECT_EQ(files_in(sync / "patches"), (std::set<std::string>{"p1.wpatch06", "p1.wpatch06.sig"}));
  // Runs after the patches and before the teacher files, to show that it brings help and leaves
  // the local patches and courses folders standing.
  net::sync_root();
  EXPECT_EQ(files_in(sync), (std::set<std::string>{"courses", "help", "patches"}));
  EXPECT_FALSE(fs::exists(sync / "minimal-version.txt"));
  EXPECT_FALSE(fs::exists(sync / "courses" / "2024" / "VX1" / "plist.lisp")) << "courses are mirrored per course";
  net::sync_teacher_files("VX1", 2024);
  EXPECT_EQ(files_in(sync / "courses" / "2024" / "VX1" / "teacher"), (std::set<std::string>{"tests.lisp"}));
  // A course name that would climb out of the year's folder is refused.
  EXPECT_THROW(net::sync_teacher_files("../VX1", 2024), net::SyncError);
  EXPECT_TRUE(s.warnings.empty());

  // Too old: offline from now on, with the old-version warning.
  EXPECT_FALSE(net::check_app_version(204));
  EXPECT_FALSE(net::network_used_p());
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"Old version of program. Newest files not downloaded. "}));
  // Version 300 would pass against 205, so the false comes from being offline since the check of
  // 204.
  EXPECT_FALSE(net::check_app_version(300)) << "offline: false without a warning";
  EXPECT_EQ(s.warnings.size(), 1u);
}

TEST(StartupRuns, VersionCheckWithTheServerDown) {
  Server s;
  s.start();
  s.apache->stop();
  // Holds a port that refuses connections for the rest of the test.
  testing_support::RefusingPort gone;  // its freed port may be another test's server by now
  shell::set_server_address("127.0.0.1", gone.port());
  EXPECT_FALSE(net::check_app_version(206));
  EXPECT_FALSE(net::network_used_p());
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"Network error. Switching to Offline. "}));
  // Offline, the mirror returns an empty result and adds no second warning.
  EXPECT_TRUE(net::sync_root().empty());
  EXPECT_EQ(s.warnings.size(), 1u);
}

TEST(StartupRuns, UnreadableOrMissingVersionMarkerSwitchesToOfflineOnce) {
  // A login page in front of the server, or a server without the marker: the check fails like a
  // network failure, the program goes on offline with one warning.
  for (const char* marker : {"<html>login</html>", "two hundred", ""}) {
    // A new Server for each marker goes online again after the round before went offline, and
    // starts with no warnings, so each marker must bring its own.
    Server s;
    if (*marker) s.put("minimal-version.txt", marker);
    s.start();
    EXPECT_FALSE(net::check_app_version(206)) << marker;
    EXPECT_FALSE(net::network_used_p()) << marker;
    EXPECT_EQ(s.warnings, (std::vector<std::string>{"Network error. Switching to Offline. "})) << marker;
  }
}
