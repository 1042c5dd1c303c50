// Program patches: compiled and signed here like the real ones, then loaded through the patch module
// and through the start-up, offline, from the local mirror's "patches/".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup_steps.h"
#include "embedded/boundary.h"
#include "shell/code_signatures.h"
#include "shell/error_log.h"
#include "shell/patches.h"
#include "shell/paths.h"
#include "shell/scoped_home.h"
#include "shell/startup.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;

namespace {

// Binary mode and the stream iterators bring back the file byte for byte, which signing depends
// on. A file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The secret half of the pair whose public half the fixture registers as trusted. An empty result
// here would make make_patch leave out the signature.
std::string demo_secret_key() {
  return read_text(testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.key");
}

// The form is read in the PATCHES package, so names such as patches-init need no prefix, while the
// shared order list has to be written with cl-user::. An error fails the test together with the
// form's text, so tests that expect an error call the boundary directly.
embedded::Value lisp(const std::string& form) {
  embedded::CallResult r = embedded::eval_text(form, "PATCHES");
  EXPECT_TRUE(r.ok()) << form << ": " << r.message;
  return r.value();
}

// Gives each test a scoped home, a fresh plug-in table, one trusted key and an empty order list in
// Lisp. Tests build patches with make_patch, load them through LOAD-PATCHES or a whole offline
// start, and then compare order(), the version and the collected warnings.
class PatchesTest : public ::testing::Test {
 protected:
  PatchesTest() {
    // The trace and the plug-in table outlive a single test, so both are emptied first. The real
    // steps are plugged in next, and the interface hook is replaced last so that plugging cannot
    // overwrite it.
    shell::clear_startup_trace();
    shell::startup_plugins() = {};
    app::plug_startup_steps();
    // The presenter discards its messages, so the start-up can report something without a window
    // appearing. The destructor sets it back to null.
    shell::set_message_presenter([](shell::MessageKind, const std::string&) {});
    // Takes the place of the interface start and copies the warnings into the fixture, because the
    // list passed in is only borrowed for the call. The hook captures this, so it must be gone
    // before the fixture is.
    shell::startup_plugins().ide_interface_init = [this](const shell::StartOptions&, const shell::StartupWarnings& w) {
      warnings = std::vector<std::string>(w.list().begin(), w.list().end());
    };
    EXPECT_TRUE(shell::add_trusted_patch_key(
        read_text(testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.pub")));
    // defparameter assigns even when the variable already has a value, whereas defvar would keep
    // names pushed by an earlier test in the same Lisp image.
    lisp("(defparameter cl-user::*patch-order* '())");
  }
  ~PatchesTest() override {
    // This body runs before the members are destroyed, so the hook holding a pointer to this
    // fixture is dropped while warnings still exists.
    shell::startup_plugins() = {};
    shell::set_message_presenter(nullptr);
  }

  // Compiles the source text into DIR/NAME.wpatch06 as the program compiles patch sources, and
  // signs it with the key given (none: no signature file).
  fs::path make_patch(const fs::path& dir, const std::string& name, const std::string& source,
                      const std::string& secret_key) {
    fs::create_directories(dir);
    const fs::path source_file = home_.root() / "sources" / (name + ".lisp");
    fs::create_directories(source_file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // compiler opens the file.
    std::ofstream(source_file, std::ios::binary) << source;
    const fs::path output = dir / (name + ".wpatch06");
    embedded::CallResult r = embedded::call("PATCHES", "%COMPILE-PATCH-SOURCE",
                                            {embedded::make_string(source_file.string()), embedded::make_string(output.string())});
    // A nil result counts as a failed compilation too, even when no error was signalled.
    EXPECT_TRUE(r.ok() && !r.value().is_nil()) << name << ": " << r.message;
    // Signing has to follow compilation, since the signature covers the compiled bytes and not the
    // source.
    if (!secret_key.empty()) sign(output, secret_key);
    return output;
  }
  // Writes the signature beside the file with ".sig" added to the full name: good.wpatch06 gets
  // good.wpatch06.sig. Replacing the extension instead would lose the wpatch06 part.
  static void sign(const fs::path& file, const std::string& secret_key) {
    const std::string bytes = read_text(file);
    fs::path sig = file;
    sig += ".sig";
    std::ofstream(sig) << shell::sign_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), secret_key) << "\n";
  }
  // A patch that records its loading in CL-USER::*PATCH-ORDER*.
  static std::string recording_patch(const std::string& name, int version, int minimum, const std::string& obsolete = "") {
    // For ("p203", 203, 200, "p202") the text is a PATCH form with version 203, minimum 200 and
    // :obsolete p202, then a push of p203. The push stands second, so a name is recorded only when
    // loading gets past the PATCH form.
    return "(patch " + name + " \"A test patch.\" " + std::to_string(version) + " " + std::to_string(minimum) +
           (obsolete.empty() ? "" : " :obsolete " + obsolete) + ")\n(push '" + name + " cl-user::*patch-order*)\n";
  }
  fs::path patches_dir() const { return shell::local_sync_path(shell::Path::relative("patches/")).to_local(); }

  // push puts the newest name in front, hence the reverse. The names come out in upper case,
  // separated by single spaces, and an empty list gives an empty string.
  std::string order() { return lisp("(format nil \"~{~a~^ ~}\" (reverse cl-user::*patch-order*))").to_utf8(); }
  // The version as Lisp sees it; tests compare it with shell::program_version() to show that both
  // sides agree.
  int version() { return static_cast<int>(lisp("(program-version)").to_integer()); }
  static shell::StartOptions offline() {
    shell::StartOptions o;
    o.use_network_p = false;
    o.set_debugger_hook_p = false;
    return o;
  }

  // Built before the constructor's body and destroyed after the destructor's, so the set-up and
  // the clean-up both run inside the scoped home.
  shell_testing::ScopedHome home_;
  std::vector<std::string> warnings;
};

// Each case starts again from version 200 with signed patches in a directory of its own, so the
// cases do not affect one another.
TEST_F(PatchesTest, VersionsChainObsoleteOnesAreSkippedAndTheOrderIsAscending) {
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    const char* loaded;
    int version;
  };
  // Minimums are measured against the version before loading. In the third case p202 needs 201
  // while 200 is running, so it is skipped although p201 raises the version to 201. In the fourth,
  // p203 drops p202, so p202's wish to drop p201 no longer counts and p201 loads.
  const std::vector<Case> cases = {
      {"the example: 203 makes 202 obsolete",
       {recording_patch("p201", 201, 200), recording_patch("p202", 202, 201), recording_patch("p203", 203, 200, "p202")},
       "P201 P203", 203},
      {"a patch of the base version or lower never loads", {recording_patch("p200", 200, 100), recording_patch("p199", 199, 100)}, "", 200},
      {"a minimum above the running version is skipped even when earlier patches would reach it",
       {recording_patch("p201", 201, 200), recording_patch("p202", 202, 201)}, "P201", 201},
      {"an obsolete patch's own obsolete list is ignored",
       {recording_patch("p201", 201, 200), recording_patch("p202", 202, 200, "p201"), recording_patch("p203", 203, 200, "(p202)")},
       "P201 P203", 203},
      {"no patch files", {}, "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c refers into the vector, so the pointer difference is the case's index, giving
    // "případy/0/sub" for the first. The accented name also takes the path through the Lisp
    // boundary outside ASCII.
    const fs::path dir = home_.root() / "případy" / std::to_string(&c - cases.data()) / "sub";
    // make_patch would create the directory, but the last case has no patches and still needs one
    // to load from.
    fs::create_directories(dir);
    for (std::size_t i = 0; i < c.sources.size(); ++i)
      make_patch(dir, "patch-" + std::to_string(i), c.sources[i], demo_secret_key());
    // Without this, the second case would start at 203, the version the first one reached, and
    // with its names still in the list.
    lisp("(progn (setf cl-user::*patch-order* '()) (patches-init \"wpatch06\" 200))");
    // Patches in subdirectories count.
    embedded::CallResult r = embedded::call("PATCHES", "LOAD-PATCHES", {embedded::make_string(dir.parent_path().string() + "/")});
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(order(), c.loaded);
    EXPECT_EQ(version(), c.version);
    EXPECT_EQ(shell::program_version(), c.version);
  }
}

TEST_F(PatchesTest, LoadingBeforeInitialisationIsAnError) {
  // A nil file type is what LOAD-PATCHES takes as not initialised. It is set by hand because an
  // earlier test in the same process may already have called patches-init.
  lisp("(setf *patch-filename-type* nil)");
  embedded::CallResult r = embedded::call("PATCHES", "LOAD-PATCHES", {embedded::make_string(home_.root().string() + "/")});
  EXPECT_EQ(r.status, embedded::CallResult::Status::Error);
  EXPECT_EQ(r.message, "Patches not initialized (call patches-init)");
}

// Code that runs before the PATCH form writes a file: a refused patch never gets that far.
TEST_F(PatchesTest, UnsignedTamperedAndUntrustedPatchesNeverRunAndTheStartGoesOn) {
  const fs::path dir = patches_dir();
  // The markers lie in the home's root, outside the patches directory, one for each patch name.
  auto marker = [&](const std::string& name) { return home_.root() / ("ran-" + name); };
  // The refused patches get versions 205 to 207, above the good one's 201, so accepting any of
  // them would also show in the final version.
  auto writing_patch = [&](const std::string& name, int version) {
    return "(with-open-file (s \"" + marker(name).string() + "\" :direction :output :if-exists :supersede) (print 1 s))\n" +
           recording_patch(name, version, 200);
  };
  make_patch(dir, "unsigned", writing_patch("unsigned", 205), "");
  const fs::path tampered = make_patch(dir, "tampered", writing_patch("tampered", 206), demo_secret_key());
  {
    std::string bytes = read_text(tampered);
    // One extra byte after signing is enough: the .sig file still belongs to the shorter contents.
    bytes.append(" ");
    std::ofstream(tampered, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The signature itself is properly made, but its key pair is created on the spot and its public
  // half is not registered.
  make_patch(dir, "untrusted", writing_patch("untrusted", 207), shell::make_key_pair().secret_key);
  make_patch(dir, "good", writing_patch("good", 201), demo_secret_key());
  // A signed file that is no compiled code at all.
  std::ofstream(dir / "damaged.wpatch06", std::ios::binary) << std::string("\x01\x02garbage\xff", 11);
  // Signed with the trusted key, so the signature gives no ground for refusal and the contents
  // must. The check below therefore compares this message only up to the reason.
  sign(dir / "damaged.wpatch06", demo_secret_key());

  shell::StartupResult r = shell::main(offline());
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_TRUE(fs::exists(marker("good")));
  for (const char* refused : {"unsigned", "tampered", "untrusted"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(fs::exists(marker(refused)));
  }
  EXPECT_EQ(order(), "GOOD");
  EXPECT_EQ(shell::program_version(), 201);
  // Joining the warnings into one text keeps the checks independent of their order and of other
  // warnings among them.
  const std::string all = [&] {
    std::string text;
    for (const auto& w : warnings) text += w + "\n";
    return text;
  }();
  EXPECT_NE(all.find("The program patch unsigned.wpatch06 was not loaded: it has no signature file. "), std::string::npos) << all;
  EXPECT_NE(all.find("The program patch tampered.wpatch06 was not loaded: its signature is not valid for any trusted key. "),
            std::string::npos) << all;
  EXPECT_NE(all.find("The program patch untrusted.wpatch06 was not loaded: its signature is not valid for any trusted key. "),
            std::string::npos) << all;
  EXPECT_NE(all.find("The program patch damaged.wpatch06 was not loaded: "), std::string::npos) << all;
  EXPECT_EQ(all.find("#<"), std::string::npos) << "the reasons are words, not printed Lisp objects:\n" << all;
  // Each refusal is in the error log, whose entries after the patches carry the raised version.
  std::string log;
  for (const fs::path& file : utils::log_files()) log += read_text(file);
  for (const char* refused : {"unsigned", "tampered", "untrusted", "damaged"})
    EXPECT_NE(log.find(std::string("The program patch ") + refused + ".wpatch06 was not loaded"), std::string::npos) << refused;
  EXPECT_EQ(utils::log_settings().program_name_and_version, "VX-VARNIX PR 201");
}

// The patch redefines MODEL's init-with-patches, which the start-up calls after loading patches.
// The new definition records REPLACED and runs a single built-in step, log-reopen, through
// %startup-step.
TEST_F(PatchesTest, APatchCanReplaceEverythingAfterTheLoading) {
  make_patch(patches_dir(), "replace-init",
             "(patch replace-init \"Replaces the rest of the start-up.\" 201 200)\n"
             "(in-package \"MODEL\")\n"
             "(defun init-with-patches () (push 'replaced cl-user::*patch-order*) (%startup-step \"log-reopen\"))\n",
             demo_secret_key());
  shell::StartupResult r = shell::main(offline());
  ASSERT_TRUE(r.completed) << r.error;
  // The symbol was read in MODEL, but ~a prints it without a package prefix, so the plain name is
  // expected.
  EXPECT_EQ(order(), "REPLACED");
  const auto& trace = shell::startup_trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "log-reopen"), trace.end());
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "sync-root"), trace.end()) << "the built-in steps did not run";
  EXPECT_EQ(utils::log_settings().program_name_and_version, "VX-VARNIX PR 201");
}

// The second patch pushes its name and then signals an error. Its push stays in the list, but the
// version does not move to 202, and the third patch is not loaded at all.
TEST_F(PatchesTest, AnErrorInAPatchKeepsTheEarlierOnesAndTheStartGoesOn) {
  make_patch(patches_dir(), "a", recording_patch("p201", 201, 200), demo_secret_key());
  make_patch(patches_dir(), "b", recording_patch("p202", 202, 200) + "(error \"Broken patch. \")\n", demo_secret_key());
  make_patch(patches_dir(), "c", recording_patch("p203", 203, 200), demo_secret_key());
  shell::StartupResult r = shell::main(offline());
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(order(), "P201 P202");
  EXPECT_EQ(shell::program_version(), 201) << "the version stays at the last patch loaded whole";
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), "Broken patch. ");
}

// Sources are compiled and loaded one after another. The second file uses a macro from the first,
// so 201 must be loaded before 202 is compiled; otherwise twice-push would be taken for an
// ordinary function.
TEST_F(PatchesTest, DevelopmentPatchesAreCompiledByNameOrderAndNeedNoSignature) {
  const fs::path dir = home_.root() / "Patches";
  fs::create_directories(dir / "more");
  std::ofstream(dir / "201 first-macros.lisp") << "(patch first \"Macros.\" 201 200)\n"
                                               << "(defmacro cl-user::twice-push (x) `(progn (push ,x cl-user::*patch-order*) (push ,x cl-user::*patch-order*)))\n";
  std::ofstream(dir / "more" / "202 second.lisp") << "(patch second \"Uses the macros.\" 202 200)\n(cl-user::twice-push 'second)\n";
  // The closing parenthesis is left out, so the reader meets the end of the file inside the form.
  std::ofstream(dir / "203 broken.lisp") << "(patch broken \"Does not read.\" 203 200\n";
  shell::StartOptions o = offline();
  o.development_patches_p = true;
  o.patch_sources = dir.string();
  shell::StartupResult r = shell::main(o);
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_TRUE(fs::exists(dir / "first-macros.wpatch06"));
  EXPECT_TRUE(fs::exists(dir / "more" / "second.wpatch06"));
  EXPECT_FALSE(fs::exists(dir / "broken.wpatch06"));
  // The macro expands into two pushes of the same name, and the first patch pushes nothing itself.
  EXPECT_EQ(order(), "SECOND SECOND");
  EXPECT_EQ(shell::program_version(), 202);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("File \"" + (dir / "203 broken.lisp").string() + "\" not compiled. "), std::string::npos)
      << warnings.back();
}

// The leading digits go, together with a space after them, and the directory stays: "201
// fix-reader" becomes "fix-reader" and "7fix" becomes "fix".
TEST_F(PatchesTest, CompiledNamesDropTheLeadingNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/201 fix-reader.lisp", "/d/fix-reader.wpatch06"},
      {"/d/7fix.lisp", "/d/fix.wpatch06"},
      {"/d/plain.lisp", "/d/plain.wpatch06"},
  };
  // The file type given here is the ending that compiled-patch-pathname puts on its results, so
  // this call has to come first.
  lisp("(patches-init \"wpatch06\" 200)");
  for (const auto& [source, compiled] : cases)
    EXPECT_EQ(lisp("(namestring (compiled-patch-pathname \"" + source + "\"))").to_utf8(), compiled);
}

}  // namespace
