// Abort from the progress dialog while a course is being made: the student presses the real
// dialog's "Abort" while the course's property list is being mirrored from a slow server (a
// stand-in relaying to a real Apache). The run ends as aborted and the mirror keeps every file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "embedded/boundary.h"
#include "ide/progress_dialog.h"
#include "progress_abort.h"
#include "model/courses/course_fixture.h"
#include "model/courses/library_signatures.h"
#include "model/courses/sample_served.h"
#include "net/network.h"
#include "support/apache_fixture.h"
#include "support/tiny_server.h"

using namespace courses_test;
namespace fs = std::filesystem;

namespace {

// The files below a folder with their contents ("/" for a folder).
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? read_file(e.path()) : "/";
  return out;
}

}  // namespace

TEST_F(CourseTest, AbortDuringThePropertyListMirrorEndsTheRunAndKeepsTheMirror) {
  const fs::path served = root / "served";
  lay_out_sample(served, root / "unused");
  testing_support::ApacheServer apache(served);
  ASSERT_TRUE(courses::add_trusted_library_key(demo_public_key()));
  const int year = static_cast<int>(lisp("(current-academic-year)").to_integer());
  const std::string course_listing = "/varnix/courses/" + std::to_string(year) + "/VX1/";
  std::atomic<bool> slow{false}, slow_request_started{false};
  std::atomic<int> requests_after_abort{0};
  std::atomic<bool> aborted{false};
  testing_support::TinyServer stand_in([&](const std::string& target) {
    if (aborted) ++requests_after_abort;
    if (slow && target == course_listing) {
      slow_request_started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // longer than the dialog's delay
    }
    return testing_support::relay_get(apache.port(), target);
  });
  shell::set_server_address("127.0.0.1", stand_in.port());
  net::set_use_network_at_start(true);
  lisp("(setf *local-sync-root* nil *course-mirror-function* '%mirror-with-sync)");
  const fs::path mirror = lisp("(local-sync-path \"\")").to_utf8();
  fs::remove_all(mirror / "courses");
  const std::string make = "(progn (make-new-course :name \"VX1\" :year " + std::to_string(year) + ") t)";

  // A first start mirrors the whole course.
  ASSERT_TRUE(embedded::eval_text(make, "MODEL").ok());
  ASSERT_TRUE(fs::exists(mirror / "courses" / std::to_string(year) / "VX1" / "src" / "03_src.lisp"));
  const auto before = contents(mirror);

  // Everything on the server is newer now: a run that went on would fetch it all again.
  for (const auto& e : fs::recursive_directory_iterator(served))
    if (e.is_regular_file()) fs::last_write_time(e.path(), fs::file_time_type::clock::now() + std::chrono::hours(2));
  lisp("(clrhash *course-plists*)");
  slow = true;
  ide_testing::AbortWhenProgressShows abort_button(20, [&] { return bool(slow_request_started); },
                                            [&] { aborted = true; });
  testing::internal::CaptureStderr();
  const embedded::CallResult r = embedded::eval_text(make, "MODEL");
  const std::string said = testing::internal::GetCapturedStderr();
  abort_button.stop();
  ASSERT_TRUE(abort_button.clicked()) << "the dialog was up while the property list was being mirrored";
  EXPECT_EQ(r.status, embedded::CallResult::Status::Aborted) << r.condition_type << ": " << r.message;
  EXPECT_EQ(requests_after_abort, 0) << "the run ended at the property list's directory";
  EXPECT_EQ(said.find("Could not mirror"), std::string::npos) << "an abort is no failed mirror:\n" << said;
  EXPECT_TRUE(contents(mirror) == before) << "nothing of the mirror was lost or half replaced";

  // The next attempt makes and loads the course from the server again.
  slow = false;
  aborted = false;
  lisp("(clrhash *course-plists*)");
  ASSERT_TRUE(embedded::eval_text(make, "MODEL").ok());
  EXPECT_EQ(lisp_print("(course-name *current-course*)"), "\"VX1\"");
  EXPECT_EQ(lisp_print("(funcall (find-symbol \"TWICE\" \"VX1\") 4)"), "8") << "the course's files were loaded";
}
