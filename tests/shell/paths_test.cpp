/*
 * Checks how the program derives its directories and which locations it accepts for the user's
 * work. Most tests run in a scoped home, where local paths grow from the data and Documents
 * folders and remote ones from the server address set in the test. Moving the user directory goes
 * through a location check, an optional copy and a stored preference, and later calls for the user
 * directory read that preference back. The path operations themselves work on text, with a
 * trailing slash marking a directory, and the same operations are then tried from Lisp, which sees
 * paths as namestrings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "embedded/boundary.h"
#include "shell/paths.h"
#include "shell/preferences_accessors.h"
#include "shell/scoped_home.h"

namespace fs = std::filesystem;
using shell::Path;

namespace {

class PathsTest : public ::testing::Test {
 protected:
  // The expected place when no preference is stored. It is built from the scoped home, so the
  // tests do not depend on the real account.
  Path default_user_directory() const { return Path::local(home_.home() / "Documents/VX Varnix/"); }
  shell_testing::ScopedHome home_;
};

// The namestrings of directories end in a slash, and the expected texts carry it too.
TEST_F(PathsTest, RootsComeFromTheKnownFolders) {
  EXPECT_EQ(shell::app_data_path().namestring(), (home_.data() / "VX Varnix/").string());
  EXPECT_EQ(shell::local_sync_path(Path::relative("patches/")).namestring(),
            (home_.data() / "VX Varnix/sync/patches/").string());
  EXPECT_EQ(shell::document_path_name().namestring(), (home_.home() / "Documents/").string());
  EXPECT_EQ(shell::courses_subpath(Path::relative("2025/VX1/")), Path::relative("courses/2025/VX1/"));
  // The result stays relative so that it can be merged onto the local mirror as well as onto the
  // server root.
  EXPECT_FALSE(shell::courses_subpath().absolute);
}

TEST_F(PathsTest, AMissingKnownFolderIsCreated) {
  fs::remove_all(home_.data());
  // Called for its side effect alone: asking for the path brings the removed folder back.
  shell::app_data_path();
  EXPECT_TRUE(fs::is_directory(home_.data()));
  // Folders are created one at a time, when a path below them is asked for. Documents is still
  // missing here because only the data folder has been used.
  EXPECT_FALSE(fs::exists(home_.home() / "Documents"));
  shell::local_student_path();
  EXPECT_TRUE(fs::is_directory(home_.home() / "Documents"));
}

TEST_F(PathsTest, DefaultUserDirectoryAndReset) {
  EXPECT_EQ(shell::local_student_path(), default_user_directory());
  // user_dir_dir gives the folder that holds the user directory, which is the kind of location
  // move_user_directory takes.
  EXPECT_EQ(shell::user_dir_dir(), (home_.home() / "Documents/").string());

  fs::path elsewhere = home_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  // The argument is the parent location, and "VX Varnix/" is added to it: moving to elsewhere
  // gives elsewhere/VX Varnix/. The false asks for no copying.
  auto moved = shell::move_user_directory(elsewhere.string(), false);
  ASSERT_TRUE(moved.moved) << moved.message;
  EXPECT_EQ(shell::local_student_path(), Path::local(elsewhere / "VX Varnix/"));
  EXPECT_TRUE(fs::is_directory(elsewhere / "VX Varnix"));
  EXPECT_EQ(shell::user_dir_dir(), (elsewhere.string() + "/"));

  shell::reset_local_student_path();
  EXPECT_EQ(shell::local_student_path(), default_user_directory());
}

TEST_F(PathsTest, ChoosingTheDocumentsFolderStoresTheDefaultExplicitly) {
  auto moved = shell::move_user_directory((home_.home() / "Documents").string(), false);
  ASSERT_TRUE(moved.moved);
  EXPECT_TRUE(moved.message.empty());
  EXPECT_EQ(shell::local_student_path(), default_user_directory());
  // The preference now holds the full path as a string and not NIL, so a location chosen on
  // purpose is told apart from one never chosen.
  EXPECT_EQ(prefs::local_usr_dir(), shell::LispData::string(default_user_directory().namestring()));
}

TEST_F(PathsTest, ALocationInsideTheUserDirectoryNeedsCopyingOff) {
  fs::create_directories(home_.home() / "Documents/VX Varnix/VX1");
  std::ofstream(home_.home() / "Documents/VX Varnix/VX1/mine.lisp") << "(my work)";
  std::string inside = (home_.home() / "Documents/VX Varnix/VX1").string();

  // copy goes both in and out. The caller passes its wish to copy, and the check sets it to false
  // when copying into this location is impossible.
  bool copy = true;
  EXPECT_EQ(shell::check_user_directory_location(inside, copy), "Cannot copy the user directory inside itself.");
  EXPECT_FALSE(copy);
  // Asking to copy anyway is refused outright, because the directory would have to be copied into
  // itself. The same location without copying is accepted below.
  auto refused = shell::move_user_directory(inside, true);
  EXPECT_FALSE(refused.moved);
  EXPECT_EQ(refused.message, "Cannot copy the user directory inside itself.");
  EXPECT_EQ(shell::local_student_path(), default_user_directory()) << "nothing changed";

  auto accepted = shell::move_user_directory(inside, false);
  EXPECT_TRUE(accepted.moved);
  // The new directory nests inside the old one, as VX Varnix/VX1/VX Varnix/.
  EXPECT_EQ(shell::local_student_path(), Path::local(inside + "/VX Varnix/"));
}

// Covers the data folder itself, its sync folder and a course folder deeper down. The test creates
// none of these course folders, so the refusal has to rest on where the path lies and not on what
// it holds.
TEST_F(PathsTest, ALocationInsideTheProgramsDataFolderIsRefused) {
  for (const fs::path& location : {home_.data() / "VX Varnix" / "sync", home_.data() / "VX Varnix",
                                   home_.data() / "VX Varnix" / "sync" / "courses" / "2024"}) {
    bool copy = true;
    EXPECT_NE(shell::check_user_directory_location(location.string(), copy).find("lies inside the program's own data folder"),
              std::string::npos)
        << location;
    // Unlike a location inside the user directory, this one is refused even when nothing is to be
    // copied.
    auto refused = shell::move_user_directory(location.string(), false);
    EXPECT_FALSE(refused.moved) << location;
    EXPECT_NE(refused.message.find("Choose another location."), std::string::npos) << location;
    EXPECT_EQ(shell::local_student_path(), default_user_directory()) << location;
  }
  // Stored by an older version or by hand: not used, and said so.
  prefs::set_local_usr_dir(shell::LispData::string((home_.data() / "VX Varnix/sync/VX Varnix/").string()));
  // A refused preference does not stop the program: the default directory is used in its place,
  // and the reason can be asked for separately.
  EXPECT_EQ(shell::local_student_path(), default_user_directory());
  ASSERT_TRUE(shell::user_path_preference_refused());
  EXPECT_NE(shell::user_path_preference_refused()->find("lies inside the program's own data folder"), std::string::npos);
  // Beside the data folder (a prefix of its name only) is fine.
  const fs::path beside = home_.data() / "VX Varnix 2";
  fs::create_directories(beside);
  EXPECT_TRUE(shell::move_user_directory(beside.string(), false).moved);
  // A successful move stores a new preference, so the earlier refusal no longer applies.
  EXPECT_FALSE(shell::user_path_preference_refused());
}

TEST_F(PathsTest, CopyingMirrorsTheOldDirectoryAndLeavesItAlone) {
  fs::create_directories(home_.home() / "Documents/VX Varnix/VX1");
  std::ofstream(home_.home() / "Documents/VX Varnix/VX1/mine.lisp") << "(my work)";
  // This folder does not exist yet; the move has to create it.
  fs::path target = home_.root() / "usb stick";

  auto moved = shell::move_user_directory(target.string(), true);
  ASSERT_TRUE(moved.moved) << moved.message;
  EXPECT_TRUE(moved.copied);
  EXPECT_TRUE(fs::exists(target / "VX Varnix/VX1/mine.lisp"));
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/VX Varnix/VX1/mine.lisp"));

  // The mirror plugs in through the copy function.
  Path seen_from, seen_to;
  // The function passed here replaces the built-in copying and only notes its arguments. The move
  // still succeeds, so whatever the function does is taken as the copy.
  auto again = shell::move_user_directory((home_.root() / "third").string(), true,
                                          [&](const Path& from, const Path& to) {
                                            seen_from = from;
                                            seen_to = to;
                                          });
  ASSERT_TRUE(again.moved);
  // The copy starts from the directory in use now, the one the first move set, and not from the
  // default.
  EXPECT_EQ(seen_from, Path::local(target / "VX Varnix/"));
  EXPECT_EQ(seen_to, Path::local(home_.root() / "third/VX Varnix/"));
}

// An existing "VX Varnix" in the target rules out copying but not the move. The directory found
// there becomes the user directory, and the message tells why nothing was copied, so a message
// alone does not mean failure; moved has to be checked.
TEST_F(PathsTest, CopyingIntoAnExistingDirectoryIsSwitchedOff) {
  fs::path target = home_.root() / "taken";
  fs::create_directories(target / "VX Varnix");
  const std::string message =
      "Cannot copy the user directory into this location. A directory named \"VX Varnix\" already exists.";
  bool copy = true;
  EXPECT_EQ(shell::check_user_directory_location(target.string(), copy), message);
  EXPECT_FALSE(copy);

  bool copied = false;
  auto moved = shell::move_user_directory(target.string(), true, [&](const Path&, const Path&) { copied = true; });
  EXPECT_TRUE(moved.moved);
  EXPECT_FALSE(moved.copied);
  // The flag stays false because the copy function is not called at all.
  EXPECT_FALSE(copied);
  EXPECT_EQ(moved.message, message);
}

TEST_F(PathsTest, AUserDirectoryThatCannotBeCreatedGivesAClearMessage) {
  // An ordinary file stands where a folder is needed, so creating "VX Varnix" below it has to
  // fail.
  fs::path file = home_.root() / "a file";
  std::ofstream(file) << "not a directory";
  auto moved = shell::move_user_directory(file.string(), false);
  EXPECT_FALSE(moved.moved);
  EXPECT_NE(moved.message.find("Could not create the directory \"" + (file / "VX Varnix/").string() + "\""),
            std::string::npos)
      << moved.message;
  // The preference is left alone when the directory cannot be created, so the user keeps a working
  // one.
  EXPECT_EQ(shell::local_student_path(), default_user_directory());

  // A relative location is turned down with a message of its own, which names the text as it was
  // given.
  auto relative = shell::move_user_directory("somewhere/relative", false);
  EXPECT_FALSE(relative.moved);
  EXPECT_EQ(relative.message, "The location \"somewhere/relative\" is not a full directory path.");
}

TEST_F(PathsTest, ProgramOwnedFilesAreReadOnly) {
  Path mirrored = shell::local_sync_path(Path::relative("courses/2025/VX1/src/lecture.lisp"));
  Path own = shell::local_student_path(Path::relative("VX1/lecture.lisp"));
  EXPECT_TRUE(shell::in_app_data_path_p(mirrored));
  // A file directly in the data folder is read-only too, not just those in the mirror below sync.
  EXPECT_TRUE(shell::source_file_read_only_p(shell::app_data_path(Path::relative("teacher"))));
  EXPECT_FALSE(shell::source_file_read_only_p(own));
  // The comparison goes by whole path components, so a sibling folder whose name merely begins
  // with "VX Varnix" is outside.
  EXPECT_FALSE(shell::in_app_data_path_p(Path::local(home_.data() / "VX Varnix-other/x.lisp")));

  // A symbolic link into the application data does not make a file writable.
  fs::create_directories(home_.data() / "VX Varnix/sync");
  fs::create_directory_symlink(home_.data() / "VX Varnix/sync", home_.root() / "link");
  // By its text this path lies outside the data folder, so the check has to follow the link. The
  // file itself does not exist, so following must also work for a path whose last part is missing.
  EXPECT_TRUE(shell::source_file_read_only_p(Path::local(home_.root() / "link/x.lisp")));
}

// Remote depends on host, port and the /varnix/ directory together. Changing any one of them gives
// a path that does not count as remote.
TEST_F(PathsTest, RemoteMeansBelowTheServerRoot) {
  shell::set_server_address("127.0.0.1", 8123);
  Path plist = shell::remote_sync_path(Path::relative("courses/2025/VX1/plist.lisp"));
  EXPECT_EQ(plist.namestring(), "http://127.0.0.1:8123/varnix/courses/2025/VX1/plist.lisp");
  EXPECT_EQ(plist.url_path(), "/varnix/courses/2025/VX1/plist.lisp");
  EXPECT_TRUE(shell::remote_path_p(plist));
  EXPECT_TRUE(shell::remote_path_p(shell::remote_sync_path()));
  EXPECT_FALSE(shell::local_path_p(plist));

  Path same_host_outside = shell::path_from_namestring("http://127.0.0.1:8123/elsewhere/plist.lisp");
  EXPECT_FALSE(shell::remote_path_p(same_host_outside));
  // local_path_p is true for what is not remote, so it holds even for a web address outside the
  // server root. It does not promise a file on this disk.
  EXPECT_TRUE(shell::local_path_p(same_host_outside));
  EXPECT_FALSE(shell::remote_path_p(shell::path_from_namestring("http://other:8123/varnix/x")));
  EXPECT_FALSE(shell::remote_path_p(shell::local_sync_path()));

  // The first function is called for a local path and the second for a remote one, so the mirrored
  // file gives 1 and the server's gives 2.
  EXPECT_EQ(shell::path_case(plist, [](const Path&) { return 1; }, [](const Path&) { return 2; }), 2);
  EXPECT_EQ(shell::path_case(shell::local_sync_path(), [](const Path&) { return 1; }, [](const Path&) { return 2; }), 1);
  // Reading a namestring back gives an equal path, so paths can pass through text, as they do on
  // their way to Lisp.
  EXPECT_EQ(shell::path_from_namestring(plist.namestring()), plist);
}

TEST_F(PathsTest, CoursePlaces) {
  shell::set_server_address("127.0.0.1", 8123);
  // The year and the course name become two directories under courses/, and the remaining path is
  // appended. The local and remote variants put the same subpath under their own roots.
  EXPECT_EQ(shell::course_subpath(2025, "VX1", Path::relative("src/a.lisp")), Path::relative("courses/2025/VX1/src/a.lisp"));
  EXPECT_EQ(shell::course_local_path(2025, "VX1").namestring(), (home_.data() / "VX Varnix/sync/courses/2025/VX1/").string());
  EXPECT_EQ(shell::course_remote_path(2025, "VX1", Path::relative("plist.lisp")).namestring(),
            "http://127.0.0.1:8123/varnix/courses/2025/VX1/plist.lisp");
  EXPECT_EQ(shell::course_student_remote_path(2025, "VX1").namestring(),
            "http://127.0.0.1:8123/varnix/courses/2025/VX1/student/");
  // The user directory is not split by year: the same course name shares one directory.
  EXPECT_EQ(shell::course_student_local_path("VX1"), default_user_directory().subdirectory("VX1"));
  EXPECT_EQ(shell::course_student_local_path("VX1", Path::relative("x.lisp")).namestring(),
            (home_.home() / "Documents/VX Varnix/VX1/x.lisp").string());

  // A course name must be exactly one directory name. Separators or dots would lead to another
  // directory, and an empty name would drop a level, so these are refused with PathError and not
  // repaired; a control character is refused as well.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(shell::course_subpath(2025, bad), shell::PathError);
    EXPECT_THROW(shell::course_student_local_path(bad), shell::PathError);
  }
  // Both results are printed as one list, which checks the two Lisp functions in a single call.
  // The user's path is absolute and the course subpath relative, as in C++.
  embedded::CallResult r = embedded::eval_text(
      "(%print-data (list (%course-student-local-path \"VX1\") (%course-subpath 2024 \"VX1\")))", "MODEL");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.value().to_utf8(), "(\"" + (home_.home() / "Documents/VX Varnix/VX1/").string() + "\" \"courses/2024/VX1/\")");
}

// These operations look at the text alone, so the test needs no scoped home and the paths need not
// exist.
TEST(PathHelpers, DirectoriesNamesAndMerging) {
  Path dir = Path::local("/a/b/VX Varnix/");
  Path file = Path::local("/a/b/VX Varnix/VX1/code.lisp");
  EXPECT_TRUE(shell::dirp(dir));
  EXPECT_FALSE(shell::dirp(file));
  EXPECT_EQ(shell::dir_butlast(dir), Path::local("/a/b/"));
  EXPECT_EQ(shell::directory_name(dir), "VX Varnix");
  // dir_last keeps the trailing slash and so is still a directory path; directory_name gives the
  // bare name.
  EXPECT_EQ(shell::dir_last(dir), "VX Varnix/");
  EXPECT_EQ(shell::file_or_dir_namestring(dir), "VX Varnix/");
  EXPECT_EQ(shell::file_or_dir_namestring(file), "code.lisp");
  EXPECT_EQ(file.file_type(), "lisp");
  EXPECT_EQ(file.file_stem(), "code");
  // A leading dot does not start a file type, so the whole of ".keep" is the name.
  EXPECT_EQ(Path::relative(".keep").file_type(), "");

  // A directory counts as inside itself, which is why choosing the data folder itself can be
  // refused by the same kind of test.
  EXPECT_TRUE(shell::inside_dir_p(dir, dir));
  EXPECT_TRUE(shell::inside_dir_p(file, dir));
  EXPECT_FALSE(shell::inside_dir_p(Path::local("/a/b/"), dir));
  EXPECT_FALSE(shell::inside_dir_p(Path::local("/a/b/VX Varnix2/x"), dir));
  try {
    // The second argument must be a directory path. A file there is an error and not a plain
    // false, so a mixed-up call is noticed.
    shell::inside_dir_p(dir, file);
    ADD_FAILURE() << "a file is no directory";
  } catch (const shell::PathError& e) {
    EXPECT_STREQ(e.what(), "#P\"/a/b/VX Varnix/VX1/code.lisp\" is not a directory path. ");
  }

  // Merging puts a relative path below the base directory. "..", "." and doubled slashes are
  // resolved in the text: "../x.lisp" on /a/b/VX Varnix/ takes away one level and gives
  // /a/b/x.lisp.
  EXPECT_EQ(Path::relative("courses/2025/").merged_onto(dir).namestring(), "/a/b/VX Varnix/courses/2025/");
  EXPECT_EQ(Path::relative("../x.lisp").merged_onto(dir).namestring(), "/a/b/x.lisp");
  EXPECT_EQ(Path::relative("./src//a.lisp").merged_onto(dir).namestring(), "/a/b/VX Varnix/src/a.lisp");
  // An empty path merges to the base itself, and an absolute one ignores the base.
  EXPECT_EQ(Path().merged_onto(dir), dir);
  EXPECT_EQ(Path::local("/abs/x").merged_onto(dir), Path::local("/abs/x"));
  EXPECT_EQ(Path::relative("").namestring(), "");
}

TEST_F(PathsTest, LispSeesThePathOperationsWithNamestrings) {
  shell::set_server_address("127.0.0.1", 8123);
  // Returns the value as Lisp prints it, so strings keep their quotes and keywords their colon.
  // After an error the result is empty, and the comparison then fails as well.
  auto eval = [](const char* form) {
    embedded::CallResult r = embedded::eval_text(form, "MODEL");
    EXPECT_TRUE(r.ok()) << form << ": " << r.message;
    return r.ok() ? r.value().print() : std::string();
  };
  EXPECT_EQ(eval("(app-data-path \"sync/\")"), "\"" + (home_.data() / "VX Varnix/sync/").string() + "\"");
  // A pathname object works as an argument too, but the result is again a string.
  EXPECT_EQ(eval("(app-data-path #p\"error-log/\")"), "\"" + (home_.data() / "VX Varnix/error-log/").string() + "\"");
  EXPECT_EQ(eval("*remote-root*"), "\"http://127.0.0.1:8123/varnix/\"");
  EXPECT_EQ(eval("(remote-sync-path \"help/help.html\")"), "\"http://127.0.0.1:8123/varnix/help/help.html\"");
  EXPECT_EQ(eval("(path-case (remote-sync-path \"patches/\") (:local :here) (:remote :there))"), ":THERE");
  EXPECT_EQ(eval("(path-case (local-sync-path \"patches/\") (:local :here) (:remote :there))"), ":HERE");
  EXPECT_EQ(eval("(list (dirp \"/a/b/\") (dir-last \"/a/b/\") (file-or-dir-namestring \"/a/b.lisp\"))"),
            "(T \"b/\" \"b.lisp\")");
  EXPECT_EQ(eval("*courses-directory-name*"), "\"courses/\"");
  EXPECT_EQ(eval("*student-directory-name*"), "\"VX Varnix/\"");

  // Evaluated without the helper above, because here the error is the expected result. Its text
  // matches that of the C++ PathError.
  embedded::CallResult bad = embedded::eval_text("(inside-dir-p \"/a/\" \"/a/b.lisp\")", "MODEL");
  EXPECT_EQ(bad.status, embedded::CallResult::Status::Error);
  EXPECT_EQ(bad.message, "#P\"/a/b.lisp\" is not a directory path. ");
}

}  // namespace
