// A teacher re-signs a course library or a program patch while a student's mirror fetches it. The
// mirror replaces the last good pair (the code and its .sig) only by a pair that arrived whole and
// verifies; otherwise the old pair stays byte for byte and keeps its old time (so the next healthy
// run fetches it again), and the student is told once. The real varnix-cli against the sample course
// on a real Apache, through a stand-in server that relays Apache and breaks one download.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/courses/sample_served.h"
#include "support/apache_fixture.h"
#include "support/child_process.h"
#include "support/tiny_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::shell_quote;
using testing_support::TinyReply;

// Binary mode and stream-buffer iterators copy the bytes unchanged, with no newline translation
// and no skipped whitespace. A file that cannot be opened gives an empty string, not an error, so
// a wrong path shows up only in a later comparison.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that is flushed and closed at the end of its statement. That must come
// before the time is set: a later flush would stamp the file with the current time again.
void write_bytes(const fs::path& p, const std::string& bytes, fs::file_time_type time) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(p, time);
}

// A folder's plain files: bytes and time.
struct FileState {
  std::string bytes;
  fs::file_time_type time;
  bool operator==(const FileState&) const = default;
};
using Folder = std::map<std::string, FileState>;

// Reads one level, keyed by bare file name, so the order in which the directory lists its entries
// does not matter. A folder that does not exist throws from the iterator.
Folder folder_state(const fs::path& dir) {
  Folder out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = {read_bytes(e.path()), e.last_write_time()};
  return out;
}

// The folder is emptied first, so files that an earlier case added do not survive. The old times
// are written back too, because the mirror's choice of what to fetch depends on them.
void restore(const fs::path& dir, const Folder& state) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, file] : state) write_bytes(dir / name, file.bytes, file.time);
}

// Drops the times, so that a comparison after a run concerns contents alone. A replaced file gets
// a time the test does not predict; the times of kept files are checked by expect_kept_times.
std::map<std::string, std::string> bytes_of(const Folder& folder) {
  std::map<std::string, std::string> out;
  for (const auto& [name, file] : folder) out[name] = file.bytes;
  return out;
}

// Files to put on the server (a later time) or to take away (none).
using Changes = std::map<std::string, std::optional<std::string>>;

// Files that are not named keep their time, so to the mirror just the written ones look newer.
// Taking away a file that is already absent is not an error.
void apply(const fs::path& dir, const Changes& changes, fs::file_time_type time) {
  for (const auto& [name, bytes] : changes) {
    if (bytes)
      write_bytes(dir / name, *bytes, time);
    else
      fs::remove(dir / name);
  }
}

// Does to a map in memory what apply does to a folder, and so works out the contents to expect.
// The map is taken by value, so the caller's copy stays as it was. Files {a, a.sig} with the
// change {a.sig: X} give the old a and X as a.sig.
std::map<std::string, std::string> changed(std::map<std::string, std::string> files, const Changes& changes) {
  for (const auto& [name, bytes] : changes) {
    if (bytes)
      files[name] = *bytes;
    else
      files.erase(name);
  }
  return files;
}

// The search goes on one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". An empty part would match at every position, which is why expect_pair_warning
// handles an empty warning apart.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kNotVerified = "could not be verified";
const std::string kNotWhole = "did not arrive whole";

// The run's warnings about new pairs: `warning` once and no other, or none at all.
void expect_pair_warning(const std::string& err, const std::string& warning) {
  // Counts both phrases over the whole error text, whatever file they are about. An expected
  // warning must therefore contain exactly one of the two phrases, once.
  const int pair_warnings = count(err, kNotVerified) + count(err, kNotWhole);
  if (warning.empty()) {
    EXPECT_EQ(pair_warnings, 0) << err;
  } else {
    EXPECT_EQ(count(err, warning), 1) << err;
    // The line above would still pass if a second warning named another file; the total would then
    // be 2 and fail here.
    EXPECT_EQ(pair_warnings, 1) << "one warning: " << err;
  }
}

// A file that was kept keeps its time, so that the next run sees the server's file as newer.
void expect_kept_times(const Folder& good, const Folder& after) {
  // Files that are new or whose bytes differ are passed over, so this holds for accepted pairs as
  // well. When a trusted signature alone is replaced, the library beside it must still have its
  // old time.
  for (const auto& [name, file] : after)
    if (good.count(name) && good.at(name).bytes == file.bytes) {
      EXPECT_EQ(good.at(name).time, file.time) << name;
    }
}

// One fault: the server's files changed, one download cut off, the keys trusted besides the demo key;
// then the mirror's folder (the good one with changes), the listener's answers and the one warning.
struct PairCase {
  const char* what;
  // Applied to the served folder as it was before the first run, not to what the previous case
  // left there.
  Changes server;
  std::string reset;  // the server path whose download is cut off
  // Passed as library keys for the faulty run alone; the healthy run after it goes without them.
  std::vector<std::string> trust;
  // Changes relative to the good mirror. Empty means that the mirror must come out with the same
  // files and bytes.
  Changes expected;
  // The whole standard output, compared exactly. Lisp errors of the evaluated forms appear here,
  // not in the error text.
  std::string out;
  std::string warning;  // "" none
};

// A mirrored folder of signed code after a first healthy run, and the teacher's complete upload.
struct Scene {
  fs::path served, local;
  // Snapshots of both folders, taken after the first run. They are the starting point to which
  // each case returns.
  Folder served_before, good;
  // Used twice: written to the server for the healthy run, and expected in the mirror after it.
  Changes healthy;
  std::vector<std::string> args;  // what the student evaluates
  std::string healthy_out;        // the answers with the new code
};

// The served tree has a random name of its own, but the mirror lies at a fixed place under the
// data folder. Two of these tests must therefore not run at the same time with the same
// XDG_DATA_HOME.
class SignedPairs : public ::testing::Test {
 protected:
  fs::path root, served, mirror;
  const fs::path demo_key = testing_support::source_dir() / "sample/keys/DEMO-ONLY-library.key";

  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("vx-pairs-" + std::to_string(rd()) + std::to_string(rd()));
    served = root / "served";
    courses_test::lay_out_sample(served, root / "unused-mirror");
    const char* data = std::getenv("XDG_DATA_HOME");
    // A null pointer must not reach the path constructor below. The assertion leaves SetUp at
    // once, and GoogleTest then skips the test body.
    ASSERT_NE(data, nullptr);
    // The command line built in cli() does not name the mirror, so this path has to match the
    // place the program chooses itself.
    mirror = fs::path(data) / "VX Varnix" / "sync";
    fs::remove_all(mirror);  // the first run fetches everything
  }
  void TearDown() override {
    // With an error code the removals do not throw, so a failed clean-up does not turn into a test
    // failure.
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(mirror, ec);
  }

  // Compares the folder names as numbers: 2023 and 2024 give "2024". Each entry must begin with
  // digits, as std::stoi throws otherwise; an empty folder gives "0".
  std::string newest_year() const {
    int year = 0;
    for (const auto& e : fs::directory_iterator(served / "varnix/courses")) year = std::max(year, std::stoi(e.path().filename().string()));
    return std::to_string(year);
  }

  // The arguments go to a shell, so the caller quotes the paths. A failed assertion returns from
  // this helper alone: the test is marked as failed, but its body goes on.
  void tool(const std::string& arguments) {
    const std::string command = shell_quote(VX_SIGN_TOOL_PATH) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // A key pair of another author; its public key.
  std::string other_key(const fs::path& secret) {
    const fs::path pub = root / "other.pub";
    tool("keygen " + shell_quote(secret.string()) + " " + shell_quote(pub.string()));
    // The formatted read below takes one word and stops at whitespace, so no line end gets into
    // the key when it is passed on a command line.
    std::ifstream in(pub);
    std::string key;
    in >> key;
    return key;
  }

  // Each case starts from the scene's first healthy run; the healthy run after it takes the new pairs.
  void run_cases(const Scene& scene, const std::vector<PairCase>& cases, const testing_support::ApacheServer& apache) {
    // The times lie ahead of the clock and grow by two hours per upload, so each upload is newer
    // than whatever the mirror took before. The first fault is stamped now + 2h, its healthy
    // upload now + 4h, the second case's fault now + 6h.
    auto later = fs::file_time_type::clock::now() + 2h;
    for (const PairCase& c : cases) {
      SCOPED_TRACE(c.what);
      // Both sides go back to the first healthy run, so no case depends on the one before it.
      restore(scene.local, scene.good);
      restore(scene.served, scene.served_before);
      apply(scene.served, c.server, later);
      testing_support::TinyServer stand_in([&](const std::string& target) {
        if (target == c.reset) return TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 128\r\n\r\n0123456789", true};
        return testing_support::relay_get(apache.port(), target);
      });
      std::vector<std::string> args = scene.args;
      // Put at the front of a copy: the option and its key stay together, ahead of the forms to
      // evaluate, and the scene's own arguments are not changed.
      for (const std::string& key : c.trust) args.insert(args.begin(), {"--trust-library-key", key});
      const auto r = cli(stand_in.host_and_port(), args);
      EXPECT_EQ(r.out, c.out) << r.err;
      const Folder after = folder_state(scene.local);
      // Compares the complete folder, so a partial or temporary file left behind fails the case
      // too.
      EXPECT_EQ(bytes_of(after), changed(bytes_of(scene.good), c.expected));
      expect_kept_times(scene.good, after);
      expect_pair_warning(r.err, c.warning);
      // A refused pair has to be reported by its own warning and must not end in the general error
      // message as well.
      EXPECT_EQ(r.err.find("An unknown error occured"), std::string::npos) << r.err;

      // The teacher's upload is complete and the server healthy: the next run takes the new pairs.
      later += 2h;
      // The server alone is put back. The mirror goes on from what the faulty run left, which
      // shows that a refused pair does not block the next one. Files that a case took off the
      // server return here and have to be fetched again.
      restore(scene.served, scene.served_before);
      apply(scene.served, scene.healthy, later);
      const auto next = cli(apache.host_and_port(), scene.args);
      EXPECT_EQ(next.out, scene.healthy_out) << next.err;
      EXPECT_EQ(bytes_of(folder_state(scene.local)), changed(bytes_of(scene.good), scene.healthy));
      expect_pair_warning(next.err, "");
      later += 2h;
    }
  }

  // The demo key is trusted for libraries in every run. Each argument is quoted because the forms
  // contain spaces, parentheses and quotes that the shell would otherwise interpret.
  testing_support::ChildRun cli(const std::string& server, const std::vector<std::string>& args) {
    std::string command = shell_quote(VX_CLI_PATH) + " --server " + server + " --trust-library-key " +
                          courses_test::demo_public_key();
    for (const auto& a : args) command += " " + shell_quote(a);
    return testing_support::run_child(command, "", root);
  }
};

TEST_F(SignedPairs, ALibraryPairIsReplacedOnlyByAPairThatArrivedWholeAndVerifies) {
  const fs::path library = served / "varnix/courses" / newest_year() / "VX1/library";
  // The mirror has the server's layout without the leading "varnix" folder.
  const fs::path local = mirror / "courses" / newest_year() / "VX1/library";
  const std::string lang = "01-language.wlib06", extra = "20-extra.wlib06";

  // The teacher's new versions, signed with the demo key: 01-language with one more function, and a
  // brand-new library. The old 01-language re-signed by another author.
  const fs::path sources = root / "new sources", made = root / "new";
  fs::create_directories(sources);
  fs::create_directories(made);
  fs::copy_file(testing_support::source_dir() / "sample/library-sources/VX1/00-package.lisp", sources / "00-package.lisp");
  fs::copy_file(testing_support::source_dir() / "sample/library-sources/VX1/01-language.lisp", sources / "01-language.lisp");
  // Appending keeps the old functions, so the first two answers stay the same, while (triple 2)
  // tells the versions apart: undefined before, 6 after.
  std::ofstream(sources / "01-language.lisp", std::ios::app)
      << "\n(defvxfun triple (x) \"Three times X.\" (cl:* 3 x))\n(offer 1 'triple)\n";
  std::ofstream(sources / "20-extra.lisp")
      << "(in-package \"VX1-LANGUAGE\")\n(defvxfun quadruple (x) \"Four times X.\" (cl:* 4 x))\n(offer 1 'quadruple)\n";
  tool("compile --key " + shell_quote(demo_key.string()) + " --output-dir " + shell_quote(made.string()) + " " +
       shell_quote((sources / "00-package.lisp").string()) + " " + shell_quote((sources / "01-language.lisp").string()) +
       " " + shell_quote((sources / "20-extra.lisp").string()));
  const std::string new_lib = read_bytes(made / lang), new_sig = read_bytes(made / (lang + ".sig"));
  const std::string extra_lib = read_bytes(made / extra), extra_sig = read_bytes(made / (extra + ".sig"));
  const std::string old_lib = read_bytes(library / lang), old_sig = read_bytes(library / (lang + ".sig"));
  // With equal bytes a kept library and a replaced one would look alike, and the cases would prove
  // nothing.
  ASSERT_NE(new_lib, old_lib);
  const fs::path other_secret = root / "other.key";
  const std::string other_public = other_key(other_secret);
  // Signed as copies in another folder, because the tool writes the .sig beside its input; in
  // place it would overwrite the demo key's signatures. The resulting other_sig fits the old
  // library's bytes, so it does not verify the new ones.
  fs::copy_file(library / lang, root / lang);
  fs::copy_file(made / extra, root / extra);
  tool("sign --key " + shell_quote(other_secret.string()) + " " + shell_quote((root / lang).string()) + " " +
       shell_quote((root / extra).string()));
  const std::string other_sig = read_bytes(root / (lang + ".sig")), other_extra_sig = read_bytes(root / (extra + ".sig"));

  testing_support::ApacheServer apache(served);
  const std::vector<std::string> evals = {"--eval", "(+ 1 2)", "--eval", "(length (list 1 2 3))", "--eval", "(triple 2)",
                                          "--eval", "(quadruple 2)"};
  const std::string old_out = "3\n3\nError: Undefined function TRIPLE. \nError: Undefined function QUADRUPLE. \n";
  // The mirror is empty at this point, so this run fills it. It has to come before the snapshots
  // in the scene.
  const auto first = cli(apache.host_and_port(), evals);
  ASSERT_EQ(first.out, old_out) << first.err;
  const Scene scene{library, local, folder_state(library), folder_state(local),
                    {{lang, new_lib}, {lang + ".sig", new_sig}, {extra, extra_lib}, {extra + ".sig", extra_sig}},
                    evals, "3\n3\n6\n8\n"};
  // The cases are about pairs, so the signature must be stored beside the library from the start.
  ASSERT_EQ(scene.good.count(lang + ".sig"), 1u);

  // Compared literally with the request target in run_cases, so it has to be the path exactly as
  // the client asks for it.
  const std::string sig_path = "/varnix/courses/" + newest_year() + "/VX1/library/" + lang + ".sig";
  const std::string kept_lang = "The new version of the course library \"" + lang + "\" ";
  const std::string extra_named = "The course library \"" + extra + "\" ";
  // Wherever a pair is refused, the expected changes are empty and the answers are the old ones.
  // Where the new pair verifies, (triple 2) gives 6 but QUADRUPLE stays undefined, since the extra
  // library is not uploaded in that case. Some expected warnings are just the beginning of the
  // message; counting substrings allows that. A pair taken off the server disappears from the
  // mirror without a warning.
  const std::vector<PairCase> cases = {
      {"only the library changed", {{lang, new_lib}}, "", {}, {}, old_out,
       kept_lang + "from the course server " + kNotVerified +
           ": its signature is not valid for any trusted key. The previous version is used. "},
      {"only the signature changed, by a key that is trusted", {{lang + ".sig", other_sig}}, "", {other_public},
       {{lang + ".sig", other_sig}}, old_out, ""},
      {"only the signature changed, by a key that is not trusted", {{lang + ".sig", other_sig}}, "", {}, {}, old_out,
       kept_lang + "from the course server " + kNotVerified +
           ": its signature is not valid for any trusted key. The previous version is used. "},
      {"both changed and verify", {{lang, new_lib}, {lang + ".sig", new_sig}}, "", {},
       {{lang, new_lib}, {lang + ".sig", new_sig}}, "3\n3\n6\nError: Undefined function QUADRUPLE. \n", ""},
      {"both changed, the new signature is not on the server", {{lang, new_lib}, {lang + ".sig", std::nullopt}}, "", {}, {},
       old_out, kept_lang + "from the course server " + kNotVerified},
      {"both changed, the connection is reset in the new signature", {{lang, new_lib}, {lang + ".sig", new_sig}}, sig_path,
       {}, {}, old_out, kept_lang + kNotWhole + " from the course server. The previous version is used. "},
      {"both changed, the new signature is wrong", {{lang, new_lib}, {lang + ".sig", other_sig}}, "", {}, {}, old_out,
       kept_lang + "from the course server " + kNotVerified},
      {"a new library whose signature is cut off",
       {{extra, extra_lib}, {extra + ".sig", extra_sig}},
       "/varnix/courses/" + newest_year() + "/VX1/library/" + extra + ".sig", {}, {}, old_out,
       extra_named + kNotWhole + " from the course server. It was not stored. "},
      {"a new library signed by a key that is not trusted", {{extra, extra_lib}, {extra + ".sig", other_extra_sig}}, "", {},
       {}, old_out, extra_named + "from the course server " + kNotVerified +
                        ": its signature is not valid for any trusted key. It was not stored. "},
      {"a library and its signature taken off the server",
       {{"10-messages.wlib06", std::nullopt}, {"10-messages.wlib06.sig", std::nullopt}}, "", {},
       {{"10-messages.wlib06", std::nullopt}, {"10-messages.wlib06.sig", std::nullopt}}, old_out, ""},
  };
  run_cases(scene, cases, apache);
}

TEST_F(SignedPairs, APatchPairIsReplacedOnlyByAPairThatArrivedWholeAndVerifies) {
  // Adds the patches to the tree that SetUp has laid out, so it must run before Apache is asked
  // for anything.
  ASSERT_EQ(std::system(("bash " + shell_quote((testing_support::source_dir() / "tools/build-sample-tree.sh").string()) +
                         " --add-patches " + shell_quote(served.string()) + " " + shell_quote(VX_BUILD_DIR)).c_str()),
            0);
  const fs::path patches = served / "varnix/patches", local = mirror / "patches";
  const std::string hint = "unbound-variable-hint.wpatch06";
  // The hint patch's next version, with a message of its own.
  const fs::path source = root / "203 unbound-variable-hint.lisp", made = root / "new";
  fs::create_directories(made);
  // The new text contains "(version 203)", so the answer itself shows which version of the patch
  // was loaded.
  std::ofstream(source) << "(patch unbound-variable-hint \"The message names the variable twice.\" 203 200)\n"
                        << "(in-package \"MODEL\")\n"
                        << "(defmethod %translate ((condition unbound-variable))\n"
                        << "  (list \"Unbound variable ~s (version 203). \" (cell-error-name condition)))\n";
  tool("patch --key " + shell_quote(demo_key.string()) + " --output-dir " + shell_quote(made.string()) + " " +
       shell_quote(source.string()));
  const std::string new_patch = read_bytes(made / hint), new_sig = read_bytes(made / (hint + ".sig"));

  testing_support::ApacheServer apache(served);
  // cli() trusts the demo key for libraries; patches have an option of their own, so the key is
  // given a second time.
  const std::vector<std::string> args = {"--trust-patch-key", courses_test::demo_public_key(), "--eval", "no-such-variable"};
  const std::string old_out = "Error: Unbound variable NO-SUCH-VARIABLE. Check its spelling, or define it before you use it. \n";
  const std::string new_out = "Error: Unbound variable NO-SUCH-VARIABLE (version 203). \n";
  ASSERT_EQ(cli(apache.host_and_port(), args).out, old_out);
  const Scene scene{patches, local, folder_state(patches), folder_state(local),
                    {{hint, new_patch}, {hint + ".sig", new_sig}}, args, new_out};

  const std::string kept = "The new version of the program patch \"" + hint + "\" ";
  // The trust field stays empty in these cases because run_cases passes its keys as library keys,
  // not as patch keys.
  const std::vector<PairCase> cases = {
      {"the connection is reset in the new signature", {{hint, new_patch}, {hint + ".sig", new_sig}},
       "/varnix/patches/" + hint + ".sig", {}, {}, old_out, kept + kNotWhole + " from the course server. The previous version is used. "},
      {"the new signature is not on the server", {{hint, new_patch}, {hint + ".sig", std::nullopt}}, "", {}, {}, old_out,
       kept + "from the course server " + kNotVerified + ": its signature is not valid for any trusted key. The previous version is used. "},
      {"both changed and verify", {{hint, new_patch}, {hint + ".sig", new_sig}}, "", {},
       {{hint, new_patch}, {hint + ".sig", new_sig}}, new_out, ""},
  };
  run_cases(scene, cases, apache);
}

}  // namespace
