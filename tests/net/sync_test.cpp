// The mirror against a real Apache httpd: freshness by date, spare deletion, renames, if-exists
// policies, the network switch, hostile names and symbolic links in the target.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "net/file_ops.h"
#include "net/http.h"
#include "net/net_test_util.h"
#include "net/network.h"
#include "net/sync.h"
#include "support/tiny_server.h"
#include "shell/error_log.h"
#include "shell/user_warning.h"
#include "support/apache_fixture.h"

using namespace net_test;
using testing_support::ApacheServer;

namespace {

// A served tree below "<docroot>/varnix/" and a local target, with Apache running on the tree.
struct Mirror {
  // Each test starts online, also when several run in one process.
  bool online = (net::set_use_network_at_start(true), true);
  // Members are destroyed in reverse order, so the server goes away before the folders declared
  // above it.
  ScopedDir docroot{"docroot"};
  ScopedDir local{"target"};
  // Empty until start(), so a test can fill the served tree first. Code that uses apache->port()
  // needs start() to have run.
  std::optional<ApacheServer> apache;
  std::vector<std::string> warnings;
  // Declared after warnings, so the handler is gone before the vector it writes to. It holds this,
  // so a Mirror has to stay at the address where it was built.
  utils::UserWarningHandler collect{[this](const std::string& w) { warnings.push_back(w); }};

  fs::path server(const std::string& rel = "") const { return docroot.path / "varnix" / rel; }
  // The target is a subfolder of the scoped directory, not the directory itself, so a first run
  // can meet a target that does not exist yet.
  fs::path target(const std::string& rel = "") const { return local.path / "sync" / rel; }
  void put(const std::string& rel, const std::string& text, std::time_t time) {
    write_text(server(rel), text);
    // The time is set after the write, because writing would reset it to now.
    set_mtime(server(rel), time);
  }
  void start() {
    // Needed for tests that put nothing on the server: the root folder must be there to be listed.
    fs::create_directories(server());
    apache.emplace(docroot.path);
    // The port is known once Apache has been started. From here on the remote root, which the runs
    // use as their source, points to this server.
    shell::set_server_address("127.0.0.1", apache->port());
  }
  // The options are taken by value and targ_root is overwritten, so a test can reuse one options
  // object for several runs. The subpath has to be empty or end in "/", otherwise it names a file
  // and sync refuses it.
  std::vector<fs::path> run(const std::string& subpath, net::SyncOptions o = {}) {
    o.targ_root = local_dir(target());
    return net::sync(shell::Path::relative(subpath), o);
  }
};

// A whole minute, because the listing shows no seconds. It equals the "2024-09-12 10:34" written
// into the hand-made listings below.
const std::time_t t0 = local_time(2024, 9, 12, 10, 34);

// Directories get a trailing "/", links to directories do not, so a link that was replaced by a
// real folder shows up as a difference. The iterator does not descend into linked directories.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out.insert(fs::relative(it->path(), root).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
  return out;
}

// Keeps the order of the list, so comparing with a vector also checks the order in which sync
// reports the files.
std::vector<std::string> names(const std::vector<fs::path>& files, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(fs::relative(f, root).string());
  return out;
}

}  // namespace

TEST(Sync, CopiesNewAndChangedFilesByDate) {
  Mirror m;
  m.put("help/help.html", "<p>help</p>", t0);
  m.put("shortcuts/keys.lisp", "(keys)", t0 + 5);  // seconds are lost in the listing
  m.put("top.txt", "top", t0);
  m.start();

  auto first = m.run("");
  EXPECT_EQ(names(first, m.target()), (std::vector<std::string>{"help/help.html", "shortcuts/keys.lisp", "top.txt"}));
  EXPECT_EQ(read_text(m.target("help/help.html")), "<p>help</p>");
  // The server's file is from t0 + 5 but the listing says 10:34, so the copy gets t0. Taking the
  // listed time is what makes the next run find both equal and copy nothing.
  EXPECT_EQ(mtime(m.target("shortcuts/keys.lisp")), t0) << "the copy takes the listed time";
  EXPECT_TRUE(m.run("").empty()) << "unchanged files are not copied again";

  // The server's file changes; a local copy one second older than the listing is copied; a local
  // edit newer than the server's file is kept.
  m.put("help/help.html", "<p>new help</p>", t0 + 120);
  // Content is the same on both sides; one second of difference in time is enough for a new copy.
  set_mtime(m.target("top.txt"), t0 - 1);
  // This edit is an hour newer than the listed time, so a plain run must leave it alone. The
  // forced run below overwrites it.
  write_text(m.target("shortcuts/keys.lisp"), "(my keys)");
  set_mtime(m.target("shortcuts/keys.lisp"), t0 + 3600);
  auto second = m.run("");
  EXPECT_EQ(names(second, m.target()), (std::vector<std::string>{"help/help.html", "top.txt"}));
  EXPECT_EQ(read_text(m.target("help/help.html")), "<p>new help</p>");
  EXPECT_EQ(read_text(m.target("shortcuts/keys.lisp")), "(my keys)");

  // forcep copies without comparing times.
  net::SyncOptions force;
  force.forcep = true;
  // All three files are counted, also the two whose times already match or are newer.
  EXPECT_EQ(m.run("", force).size(), 3u);
  EXPECT_EQ(read_text(m.target("shortcuts/keys.lisp")), "(keys)");
  // Downloads are staged under this prefix; a name that still has it would be a leftover of a
  // finished run.
  for (const auto& e : tree(m.target())) EXPECT_EQ(e.find(".vx-partial-"), std::string::npos) << e;
}

TEST(Sync, SpareDeletionExceptionsDepthAndTypes) {
  Mirror m;
  m.put("minimal-version.txt", "200", t0);
  m.put("courses/2024/VX1/plist.lisp", "()", t0);
  m.put("patches/p1.wpatch06", "patch", t0);
  m.put("patches/notes.txt", "not a patch", t0);
  m.put("patches/old/p0.wpatch06", "nested", t0);
  m.put("help/minimal-version.txt", "inside", t0);
  m.put("help/help.html", "help", t0);
  m.start();
  // These files exist in the target alone or differ from the server's, so each one shows what a
  // spare-deleting run does with it.
  write_text(m.target("spare.txt"), "gone");
  write_text(m.target("spare-dir/x.txt"), "gone");
  write_text(m.target("help/old.html"), "gone");
  write_text(m.target("courses/2023/VX1/plist.lisp"), "kept: courses/ is an exception");
  write_text(m.target("patches/p0.wpatch06"), "gone");
  write_text(m.target("patches/notes.txt"), "deleted although the server has it");

  net::SyncOptions root;
  // A trailing slash marks a directory. The top-level minimal-version.txt is skipped on the
  // server, but help/minimal-version.txt is copied because the list is not applied below the root.
  root.exceptions = {"courses/", "minimal-version.txt", "patches/"};
  root.delete_spare_p = true;
  m.run("", root);
  EXPECT_EQ(tree(m.target()), (std::set<std::string>{"courses/", "courses/2023/", "courses/2023/VX1/",
                                                      "courses/2023/VX1/plist.lisp", "help/", "help/help.html",
                                                      "help/minimal-version.txt", "patches/", "patches/notes.txt",
                                                      "patches/p0.wpatch06"}))
      << "exceptions are neither copied nor deleted, and apply to the top level only";

  // p0.wpatch06 has the wanted type, yet it goes: the server has it under patches/old/, not in
  // patches/ itself. notes.txt goes because its type is not in the list, although the server has
  // it.
  net::SyncOptions patches;
  patches.types = std::vector<std::string>{"wpatch06"};
  patches.delete_spare_p = true;
  auto written = m.run("patches/", patches);
  EXPECT_EQ(names(written, m.target()), (std::vector<std::string>{"patches/p1.wpatch06"}));
  EXPECT_EQ(tree(m.target("patches")), (std::set<std::string>{"p1.wpatch06"}))
      << "other types are deleted and subdirectories are not entered";

  net::SyncOptions years;
  // Depth counts the listed levels: 1 lists courses/ and creates 2024/ without looking inside. No
  // file is written, so the result is empty even though folders were created and 2023/ was
  // deleted.
  years.depth = 1;
  years.delete_spare_p = true;
  EXPECT_TRUE(m.run("courses/", years).empty());
  EXPECT_EQ(tree(m.target("courses")), (std::set<std::string>{"2024/"}))
      << "depth 1 creates the subdirectories empty and deletes the ones the server lacks";
  // One more level lists 2024/ and creates VX1/. The plist.lisp lies a level deeper still and is
  // not fetched.
  years.depth = 2;
  m.run("courses/", years);
  EXPECT_EQ(tree(m.target("courses")), (std::set<std::string>{"2024/", "2024/VX1/"}));
}

TEST(Sync, RenamesComeBeforeSpareDeletion) {
  Mirror m;
  // Three situations: old_x is on the server alone, old_y also exists locally under the old name,
  // and old_z exists locally under both names.
  m.put("src/old_x.lisp", "x", t0);
  m.put("src/old_y.lisp", "y from server", t0);
  m.put("src/old_z.lisp", "z", t0);
  m.start();
  write_text(m.target("src/old_y.lisp"), "my y");
  // Being newer keeps "my y" from being overwritten after it has become new_y.lisp, so the test
  // can tell a renamed file from a downloaded one.
  set_mtime(m.target("src/old_y.lisp"), t0 + 600);  // newer than the server's
  write_text(m.target("src/old_z.lisp"), "old z");
  write_text(m.target("src/new_z.lisp"), "new z in the way");
  set_mtime(m.target("src/new_z.lisp"), t0 + 600);

  net::SyncOptions o;
  // Each pair replaces text inside a name: old_x.lisp becomes new_x.lisp.
  o.rename = {{"old", "new"}};
  o.delete_spare_p = true;
  m.run("", o);
  EXPECT_EQ(read_text(m.target("src/new_x.lisp")), "x") << "a remote file is stored under its new name";
  // If spare deletion ran first, old_y.lisp would be missing from the renamed server list and my y
  // would be lost.
  EXPECT_EQ(read_text(m.target("src/new_y.lisp")), "my y") << "a local file is renamed and survives";
  EXPECT_FALSE(fs::exists(m.target("src/old_y.lisp")));
  // The local rename must not overwrite an existing file. new_z.lisp is also newer than the
  // server's, so the download leaves it as it is.
  EXPECT_EQ(read_text(m.target("src/new_z.lisp")), "new z in the way");
  EXPECT_TRUE(fs::exists(m.target("src/old_z.lisp"))) << "the server's name counts as present";
  // ASSERT, because the next line reads the first element.
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_EQ(m.warnings[0], "Could not change the name of file \"" + m.target("src/old_z.lisp").string() + "\" to \"" +
                               m.target("src/new_z.lisp").string() + "\"");
}

TEST(Sync, NetworkSwitchGoesOffOnceWithOneWarning) {
  Mirror m;
  m.put("a.txt", "a", t0);
  m.put("b/c.txt", "c", t0);
  m.start();
  EXPECT_EQ(m.run("").size(), 2u);
  m.apache->stop();
  testing_support::RefusingPort gone;  // its freed port may be another test's server by now
  // A port that refuses connections gives an immediate error, so the run does not have to wait for
  // a timeout.
  shell::set_server_address("127.0.0.1", gone.port());

  // The first run meets the dead server and turns the switch off. The second finds it off and adds
  // neither a warning nor a log entry, as the checks below show.
  EXPECT_TRUE(m.run("").empty());
  EXPECT_FALSE(net::network_used_p());
  EXPECT_TRUE(m.run("").empty());
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"Network error. Switching to Offline. "}));
  EXPECT_EQ(read_text(m.target("b/c.txt")), "c") << "what was mirrored stays";
  ASSERT_EQ(utils::log_files().size(), 1u) << "the socket error is in the error log, once";
  EXPECT_NE(read_text(utils::log_files()[0]).find("Connection refused"), std::string::npos);

  // A local source is copied also while offline.
  ScopedDir moved("moved");
  net::SyncOptions move;
  // With src_root set, the mirror is read from disk, so the switch, still off at this point, does
  // not matter. An empty path means the whole root.
  move.src_root = local_dir(m.target());
  move.targ_root = local_dir(moved.path / "VX Varnix");
  EXPECT_EQ(net::sync(shell::Path{}, move).size(), 2u);
  EXPECT_EQ(read_text(moved.path / "VX Varnix" / "b" / "c.txt"), "c");
  // Local copies carry the source's time over too, so a later run against the server still
  // compares correctly.
  EXPECT_EQ(mtime(moved.path / "VX Varnix" / "a.txt"), t0);
}

TEST(Sync, MissingRemoteDirectoryEndsTheRunAndKeepsTheNetwork) {
  Mirror m;
  m.put("a.txt", "a", t0);
  m.put("courses/2024/VX1/src/01.lisp", "(one)", t0);
  m.start();
  // A folder this computer never had: nothing to tell.
  EXPECT_TRUE(m.run("courses/2030/").empty());
  // A 404 is an answer from a working server, unlike a refused connection, so the switch stays on.
  EXPECT_TRUE(net::network_used_p());
  EXPECT_TRUE(m.warnings.empty());
  // A folder mirrored before that the server refuses now: told once, its copy stays.
  ASSERT_EQ(m.run("").size(), 2u);
  // The folder vanishes on the server while its copy stays in the target. That copy is what
  // separates this case from courses/2030/ above, where no warning is given.
  fs::remove_all(m.docroot.path / "varnix" / "courses" / "2024" / "VX1" / "src");
  EXPECT_TRUE(m.run("courses/2024/VX1/src/").empty());
  // Run twice on purpose: the same refusal must not add a second warning.
  EXPECT_TRUE(m.run("courses/2024/VX1/src/").empty());
  EXPECT_EQ(m.warnings, (std::vector<std::string>{
                            "The course server answered 404 Not Found for /varnix/courses/2024/VX1/src/; the local copy is used. "}))
      << "told once";
  EXPECT_EQ(read_text(m.target("courses/2024/VX1/src/01.lisp")), "(one)");
  EXPECT_TRUE(net::network_used_p());
}

TEST(Sync, ConnectionLostInTheMiddleOfAFileStoresNothing) {
  // a.txt is listed before b.txt, so it is complete when the connection breaks on the second file.
  std::string listing = "<table><tr><td></td><td><a href=\"a\">a.txt</a></td><td>2024-09-12 10:34</td></tr>"
                        "<tr><td></td><td><a href=\"b\">b.txt</a></td><td>2024-09-12 10:34</td></tr></table>";
  testing_support::TinyServer server([&](const std::string& target) {
    if (target == "/varnix/") return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + listing};
    if (target == "/varnix/a.txt") return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na"};
    // 1000 bytes are announced and 7 are sent before the connection is reset.
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npartial", true};
  });
  shell::set_server_address("127.0.0.1", server.port());
  // There is no Mirror here to do this. The switch belongs to the process and an earlier test may
  // have left it off.
  net::set_use_network_at_start(true);
  ScopedDir local("target");
  std::vector<std::string> warnings;
  utils::UserWarningHandler collect([&](const std::string& w) { warnings.push_back(w); });
  net::SyncOptions o;
  o.targ_root = local_dir(local.path);
  // A run cut short by the network returns an empty list, even though a.txt was stored. The result
  // therefore does not tell what is on disk after a failure.
  EXPECT_TRUE(net::sync(shell::Path{}, o).empty());
  EXPECT_EQ(read_text(local.path / "a.txt"), "a") << "files copied before the failure stay";
  EXPECT_EQ(tree(local.path), (std::set<std::string>{"a.txt"})) << "no partial b.txt, no temporary file";
  EXPECT_FALSE(net::network_used_p());
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(Sync, HostileNamesInAListingAreSkipped) {
  // Names that would leave the folder, contain separators or control characters, or carry markup.
  // Just "ok.txt" and "dir/" are acceptable. "a&#47;b.txt" looks harmless until the reference is
  // decoded to "/", so the check has to follow the decoding.
  std::vector<std::string> hostile = {"../escape.txt", "..", "../", "./", "a/b.txt", "sub/../../x/",
                                      "back\\slash.txt", std::string("ctl\x01.txt"), "tab\t.txt", "<b>x</b>.txt",
                                      "q&nbsp;a.txt", "a&#47;b.txt", "ok.txt", "dir/"};
  std::string listing = "<table>";
  for (const auto& n : hostile)
    listing += "<tr><td></td><td><a href=\"x\">" + n + "</a></td><td>2024-09-12 10:34</td></tr>";
  listing += "</table>";
  std::vector<std::string> asked;
  testing_support::TinyServer server([&](const std::string& target) {
    // Recording each request shows that a refused name is dropped before the server is asked, not
    // after the download.
    asked.push_back(target);
    // dir/ gets an empty table, so the run can enter it and ends there.
    if (target == "/varnix/" || target == "/varnix/dir/")
      return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + (target == "/varnix/" ? listing : std::string("<table></table>"))};
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  });
  shell::set_server_address("127.0.0.1", server.port());
  net::set_use_network_at_start(true);
  ScopedDir local("target");
  fs::path root = local.path / "root";
  net::SyncOptions o;
  o.targ_root = local_dir(root);
  o.delete_spare_p = true;
  // "ok.txt" would become "../../renamed.txt". The name has to be checked again after renaming, so
  // in this run not even ok.txt is fetched.
  o.rename = {{"ok", "../../renamed"}};  // a rename pair that would leave the folder
  // The skipped names are reported on stderr; they are captured to be checked below.
  testing::internal::CaptureStderr();
  auto written = net::sync(shell::Path{}, o);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(written.empty());
  // Lists the folder above root, so a file such as "../escape.txt" written one level up would show
  // here.
  EXPECT_EQ(tree(local.path), (std::set<std::string>{"root/", "root/dir/"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"/varnix/", "/varnix/dir/"})) << "no request for a hostile name";
  EXPECT_NE(log.find("skipped"), std::string::npos) << log;

  // Without the bad pair the same listing gives ok.txt, which shows that the pair alone had
  // blocked it.
  o.rename.clear();
  written = net::sync(shell::Path{}, o);
  EXPECT_EQ(names(written, root), (std::vector<std::string>{"ok.txt"}));
}

TEST(Sync, CharacterReferencesInListingNamesAreDecodedBeforeTheNameRules) {
  // Named, decimal and hexadecimal references, also mixed with plain UTF-8: &#268; is Č, &#x159;
  // is ř and &#x0161; is š. The href is "x" in each row, so the names on disk can come from the
  // shown text alone.
  std::vector<std::string> shown = {"q&amp;a.txt", "&lt;3&gt;.txt", "&#268;ást &#x159;e&#x0161;ení.txt", "&quot;x&quot;.txt"};
  std::string listing = "<table>";
  for (const auto& n : shown) listing += "<tr><td></td><td><a href=\"x\">" + n + "</a></td><td>2024-09-12 10:34</td></tr>";
  listing += "</table>";
  std::vector<std::string> asked;
  testing_support::TinyServer server([&](const std::string& target) {
    asked.push_back(target);
    if (target == "/varnix/") return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + listing};
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  });
  shell::set_server_address("127.0.0.1", server.port());
  net::set_use_network_at_start(true);
  ScopedDir local("target");
  net::SyncOptions o;
  o.targ_root = local_dir(local.path);
  EXPECT_EQ(net::sync(shell::Path{}, o).size(), 4u);
  EXPECT_EQ(tree(local.path), (std::set<std::string>{"\"x\".txt", "<3>.txt", "q&a.txt", "Část řešení.txt"}));
  // The decoded name is encoded again for the request: "&" goes out as %26. Sending "&amp;" or a
  // bare "&" would not match.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/varnix/q%26a.txt"), asked.end());
}

TEST(Sync, SymbolicLinksInTheTargetAreNotFollowed) {
  Mirror m;
  m.put("evil/inside.txt", "server", t0);
  m.put("keep.txt", "k", t0);
  m.start();
  ScopedDir outside("outside");
  write_text(outside.path / "precious.txt", "precious");
  fs::create_directories(m.target());
  // Three links: one where the server has a folder, one the server does not know, and one where
  // the server has a file.
  fs::create_directory_symlink(outside.path, m.target("evil"));
  fs::create_directory_symlink(outside.path, m.target("spare-link"));
  fs::create_symlink(outside.path / "precious.txt", m.target("keep.txt"));

  // Without spare deletion the linked directory is refused; the link named like a file is replaced
  // by the file, not written through.
  testing::internal::CaptureStderr();
  auto written = m.run("");
  testing::internal::GetCapturedStderr();
  // evil/inside.txt is missing from the list because writing it would have gone through the link
  // into the outside folder.
  EXPECT_EQ(names(written, m.target()), (std::vector<std::string>{"keep.txt"}));
  EXPECT_EQ(tree(outside.path), (std::set<std::string>{"precious.txt"}));
  // Writing to keep.txt through its link would have put "k" here.
  EXPECT_EQ(read_text(outside.path / "precious.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(m.target("keep.txt")));

  // Spare deletion removes links as links, never what they point to.
  net::SyncOptions o;
  o.delete_spare_p = true;
  // Now the link evil is removed as spare, a real folder takes its place and the server's file can
  // be stored in it.
  m.run("", o);
  EXPECT_EQ(tree(outside.path), (std::set<std::string>{"precious.txt"}));
  // symlink_status looks at the link itself. Plain exists() follows it and would also report false
  // for a link that is still there but dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m.target("spare-link"))));
  EXPECT_FALSE(fs::is_symlink(m.target("evil")));
  EXPECT_EQ(read_text(m.target("evil/inside.txt")), "server");
}

TEST(Sync, ArgumentChecks) {
  ScopedDir d("checks");
  fs::create_directories(d.path / "user" / "sub");
  // Returns the exception's text, or "no error" when nothing is thrown, so a missing exception
  // shows up as a text mismatch.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  auto local_sync = [&](const fs::path& src, const fs::path& targ) {
    net::SyncOptions o;
    o.src_root = local_dir(src);
    o.targ_root = local_dir(targ);
    return net::sync(shell::Path{}, o);
  };
  std::string user = utils::path_s(local_dir(d.path / "user"));
  std::string sub = utils::path_s(local_dir(d.path / "user" / "sub"));
  // The target must not lie inside the source, the two must not be equal, and the source must not
  // lie inside the target. Equal folders get the "to a subdirectory" message.
  EXPECT_EQ(message([&] { local_sync(d.path / "user", d.path / "user" / "sub"); }),
            "Cannot sync " + user + " to a subdirectory (" + sub + "). ");
  EXPECT_EQ(message([&] { local_sync(d.path / "user", d.path / "user"); }),
            "Cannot sync " + user + " to a subdirectory (" + user + "). ");
  EXPECT_EQ(message([&] { local_sync(d.path / "user" / "sub", d.path / "user"); }),
            "Cannot sync " + sub + " from a subdirectory (" + user + "). ");

  net::SyncOptions o;
  o.src_root = local_dir(d.path / "user");
  o.targ_root = local_dir(d.path / "new");
  // Without a trailing slash the path has a file name, so it is no directory.
  EXPECT_EQ(message([&] { net::sync(shell::Path::relative("file.txt"), o); }),
            utils::path_s(shell::Path::relative("file.txt")) + " is not a directory name. ");
  // Ends in a slash and so has no file name, but is refused for its "..", which would lead out of
  // both roots.
  EXPECT_EQ(message([&] { net::sync(shell::Path::relative("../"), o); }).find("is not a directory name. ") !=
                std::string::npos,
            true);
  o.targ_root_must_exist_p = true;
  EXPECT_EQ(message([&] { net::sync(shell::Path{}, o); }),
            "Directory " + utils::path_s(local_dir(d.path / "new")) + " does not exist. ");
  // The same failure has its own type, so a caller can tell a missing target root from the other
  // argument errors.
  EXPECT_THROW(net::sync(shell::Path{}, o), net::TargSyncRootDoesNotExist);
  // Switched off again so that the next check meets the remote target root and not the missing
  // folder.
  o.targ_root_must_exist_p = false;
  o.targ_root = shell::remote_sync_path();
  EXPECT_EQ(message([&] { net::sync(shell::Path{}, o); }),
            utils::path_s(shell::remote_sync_path()) + " is not a local pathnname. ");
  // A refused call must leave no trace: the target folder was not created by any of the checks.
  EXPECT_FALSE(fs::exists(d.path / "new"));
}

TEST(CopyFile, IfExistsPolicies) {
  ScopedDir d("copy");
  fs::path src = d.path / "src" / "lists.lisp";
  write_text(src, "new");
  const shell::Path source = shell::Path::local(src);
  std::vector<std::string> warnings;
  utils::UserWarningHandler collect([&](const std::string& w) { warnings.push_back(w); });

  struct Case {
    const char* what;
    net::IfExists policy;
    // Goes into the options as the default suffix; a policy function's decision can override it.
    std::optional<std::string> suffix;
    bool stored;
    std::string stored_name;
    std::set<std::string> files;  // name=content in the target folder afterwards
  } cases[] = {
      {"supersede", net::IfExistsPolicy::supersede, {}, true, "lists.lisp", {"lists.lisp=new"}},
      {"delete-or-new-name", net::IfExistsPolicy::delete_or_new_name, {}, true, "lists.lisp", {"lists.lisp=new"}},
      {"rename", net::IfExistsPolicy::rename, std::string("2023"), true, "lists.lisp",
       {"lists.lisp=new", "lists-2023.lisp=old"}},
      {"keep", net::IfExistsPolicy::keep, {}, false, "", {"lists.lisp=old"}},
      {"function: keep", net::IfExistsFunction([](const shell::Path&, const fs::path&) {
         // The decision holds the policy, whether a suffix is given, and the suffix. With false in
         // the middle the function has no say on the suffix.
         return net::IfExistsDecision{net::IfExistsPolicy::keep, false, std::nullopt};
       }),
       {}, false, "", {"lists.lisp=old"}},
      {"function: rename, suffix given empty", net::IfExistsFunction([](const shell::Path&, const fs::path&) {
         // The suffix counts as given although it is empty, so it replaces "ignored" from the
         // options and the old file is numbered: lists-1.lisp.
         return net::IfExistsDecision{net::IfExistsPolicy::rename, true, std::nullopt};
       }),
       std::string("ignored"), true, "lists.lisp", {"lists.lisp=new", "lists-1.lisp=old"}},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, named after its label, so files of one case cannot
    // appear in the next.
    fs::path dir = d.path / c.what;
    write_text(dir / "lists.lisp", "old");
    warnings.clear();
    net::CopyFileOptions o;
    o.if_exists = c.policy;
    o.suffix = c.suffix;
    // The result is the stored path, or nothing when the old file was kept.
    auto stored = net::copy_file(source, dir / "lists.lisp", o);
    EXPECT_EQ(stored.has_value(), c.stored) << c.what;
    if (stored) {
      EXPECT_EQ(stored->filename().string(), c.stored_name) << c.what;
    }
    std::set<std::string> files;
    // Name and content together show which file holds the new text and where the old one went.
    for (auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string() + "=" + read_text(e.path()));
    EXPECT_EQ(files, c.files) << c.what;
    // The label decides whether a warning is expected: "rename" and "function: rename, ..." match,
    // "delete-or-new-name" does not. A new case needs a label that fits.
    if (std::string(c.what).find("rename") != std::string::npos) {
      ASSERT_EQ(warnings.size(), 1u) << c.what;
      // rfind with position 0 tests for a prefix; the new name after it is not compared.
      EXPECT_EQ(warnings[0].rfind("Renaming file \"" + (dir / "lists.lisp").string() + "\" to \"", 0), 0u) << warnings[0];
    }
  }

  // A policy function is not asked when there is no target; the file is simply written.
  bool asked = false;
  net::CopyFileOptions o;
  o.if_exists = net::IfExistsFunction([&](const shell::Path&, const fs::path&) {
    asked = true;
    return net::IfExistsDecision{net::IfExistsPolicy::keep, false, std::nullopt};
  });
  fs::create_directories(d.path / "fresh");
  EXPECT_EQ(net::copy_file(source, d.path / "fresh" / "lists.lisp", o), d.path / "fresh" / "lists.lisp");
  EXPECT_FALSE(asked);

  // The text test runs before the target is touched.
  write_text(d.path / "t" / "lists.lisp", "old");
  net::CopyFileOptions tested;
  // With this policy a test that ran too late would have moved the old file to lists-1.lisp
  // already, and the listing below would show two files.
  tested.if_exists = net::IfExistsPolicy::rename;
  tested.text_test = [](const shell::Path&, const fs::path&, std::istream& text) {
    std::string s;
    // The source's first word is "new", so the test refuses it and copy_file returns nothing.
    text >> s;
    return s == "wanted";
  };
  EXPECT_FALSE(net::copy_file(source, d.path / "t" / "lists.lisp", tested));
  EXPECT_EQ(tree(d.path / "t"), (std::set<std::string>{"lists.lisp"}));

  net::CopyFileOptions error;
  error.if_exists = net::IfExistsPolicy::error;
  EXPECT_THROW(net::copy_file(source, d.path / "t" / "lists.lisp", error), fs::filesystem_error);
  // The error is raised before anything is written, so the old content is still there.
  EXPECT_EQ(read_text(d.path / "t" / "lists.lisp"), "old");
}

TEST(UniqueFileName, NewNames) {
  ScopedDir d("unique");
  auto u = [&](const std::string& name, std::optional<std::string> suffix) {
    return utils::unique_file_name(d.path / name, suffix).filename().string();
  };
  write_text(d.path / "lists.lisp", "");
  // No lists-2023.lisp exists yet, so the suffix is enough and no number is added.
  EXPECT_EQ(u("lists.lisp", "2023"), "lists-2023.lisp");
  EXPECT_EQ(u("lists.lisp", std::nullopt), "lists-1.lisp");
  write_text(d.path / "lists-2023.lisp", "");
  write_text(d.path / "lists-1.lisp", "");
  // When the suffixed name is taken, a number follows the suffix. Without a suffix the count
  // starts at 1 and goes to the first free number, here 2.
  EXPECT_EQ(u("lists.lisp", "2023"), "lists-2023-1.lisp");
  EXPECT_EQ(u("lists.lisp", std::nullopt), "lists-2.lisp");
  fs::create_symlink(d.path / "nowhere", d.path / "lists-2.lisp");
  EXPECT_EQ(u("lists.lisp", std::nullopt), "lists-3.lisp") << "a dangling link counts as taken";
  // README was not created, yet it gets a number: the result differs from the given name even if
  // that name is free. Without an extension the number goes at the end.
  EXPECT_EQ(u("README", std::nullopt), "README-1");
  // The suffix goes before the last dot, so the earlier dot stays part of the stem.
  EXPECT_EQ(utils::add_suffix(d.path / "a.b.lisp", "x").filename(), "a.b-x.lisp");
}

TEST(PathComponents, OnlySingleComponentsPass) {
  // Empty text, the two special names, both kinds of slash, and control characters including DEL
  // (0x7f) and ESC (0x1b).
  for (std::string bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "a\nb", "a\x7f", "\x1b[0m"})
    EXPECT_FALSE(utils::single_path_component_p(bad)) << bad;
  // Just "." and ".." are special as whole names; "..." and "..a" are ordinary. Spaces, hidden
  // names and non-ASCII letters pass too.
  for (std::string good : std::vector<std::string>{"a.lisp", "...", "..a", "č ř.lisp", "a b", ".hidden"})
    EXPECT_TRUE(utils::single_path_component_p(good)) << good;
}

namespace {

// A mirrored tree, then a stand-in in front of the same Apache that fakes some replies and relays
// the rest; the next runs go through the stand-in.
struct FaultyServer {
  // Held by reference: the Mirror must outlive this object and must have been started, because
  // relayed requests use its Apache port.
  Mirror& m;
  // Returns a reply to fake it, or nothing to relay the request. Declared before stand_in, whose
  // handler calls it, so it is ready before the first request and outlives the server.
  std::function<std::optional<testing_support::TinyReply>(const std::string& target)> fault;
  testing_support::TinyServer stand_in{[this](const std::string& target) {
    if (auto r = fault(target)) return *r;
    return testing_support::relay_get(m.apache->port(), target);
  }};
  FaultyServer(Mirror& mirror, decltype(fault) f) : m(mirror), fault(std::move(f)) {
    // The address is not set back on destruction. A test that goes on with the real server has to
    // do that itself.
    shell::set_server_address("127.0.0.1", stand_in.port());
  }
};

// The whole tree below a folder with each file's content.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Entries that are no regular files get "/" as their value. Comparing two such maps checks names
  // and contents, but not times.
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] = e.is_regular_file() ? read_text(e.path()) : "/";
  return out;
}

}  // namespace

TEST(Sync, APageThatIsNotAListingDeletesNothingAndKeepsTheNetwork) {
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"a login page for every directory", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>login</html>"},
      {"a redirect to a login page", "HTTP/1.0 302 Found\r\nLocation: http://portal/\r\n\r\n<html>login</html>"},
      {"a page with no table at all", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"a header line that is no header", "HTTP/1.0 200 OK\r\nlogin required\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // A new Mirror per case also turns the switch on again and starts with an empty warning list.
    Mirror m;
    m.put("help/help.html", "help", t0);
    m.put("shortcuts/keys.lisp", "(keys)", t0);
    m.put("courses/2024/VX1/src/01_src.lisp", "(defun f ())", t0);
    m.start();
    net::SyncOptions o;
    // This is what makes the case dangerous: a login page read as an empty listing would turn
    // every local file into a spare one.
    o.delete_spare_p = true;
    ASSERT_EQ(m.run("", o).size(), 3u);
    const auto before = contents(m.target());

    // Answers each request with the same reply, so Apache is not reached at all.
    FaultyServer portal(m, [&](const std::string&) { return testing_support::TinyReply{c.reply}; });
    EXPECT_TRUE(m.run("", o).empty()) << c.what;
    EXPECT_EQ(contents(m.target()), before) << c.what << ": nothing of the mirror is deleted";
    EXPECT_TRUE(net::network_used_p()) << c.what;
    ASSERT_EQ(m.warnings.size(), 1u) << c.what;
    EXPECT_EQ(m.warnings[0].rfind("The course server", 0), 0u) << m.warnings[0];
    EXPECT_NE(m.warnings[0].find(" for /varnix/"), std::string::npos) << m.warnings[0];
  }
}

TEST(Sync, OnlyACompleteOkAnswerIsStoredAsTheFile) {
  struct Case {
    const char* what;
    testing_support::TinyReply reply;
  } cases[] = {
      {"a redirect with a body", {"HTTP/1.0 302 Found\r\nLocation: /login\r\nContent-Length: 18\r\n\r\n<html>login</html>"}},
      {"no content", {"HTTP/1.0 204 No Content\r\n\r\n"}},
      {"a body shorter than announced", {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n(defun f", true}},
      {"no length", {"HTTP/1.0 200 OK\r\n\r\n(defun f"}},
  };
  for (const Case& c : cases) {
    Mirror m;
    m.put("src/01_src.lisp", "(old)", t0);
    m.put("src/02_src.lisp", "(two)", t0);
    m.start();
    ASSERT_EQ(m.run("").size(), 2u);
    // An hour newer than the copy, so the next run does try to fetch it and meets the fault.
    m.put("src/01_src.lisp", "(new)", t0 + 3600);
    {
      FaultyServer broken(m, [&](const std::string& target) -> std::optional<testing_support::TinyReply> {
        // A single file is faulted; the listings and 02_src.lisp are relayed, so the run gets as
        // far as the download.
        if (target == "/varnix/src/01_src.lisp") return c.reply;
        return std::nullopt;
      });
      m.run("");
      EXPECT_EQ(read_text(m.target("src/01_src.lisp")), "(old)") << c.what;
      // If the failed download changed the time to the new one, later runs would take the old
      // content for current and not fetch it again.
      EXPECT_EQ(mtime(m.target("src/01_src.lisp")), t0) << c.what << ": the old copy keeps its time";
      // A lost connection is the network's failure; a wrong answer is the server's, for that file.
      EXPECT_EQ(net::network_used_p(), !c.reply.reset) << c.what;
    }
    // The server is healthy again: the new file arrives.
    net::set_use_network_at_start(true);
    shell::set_server_address("127.0.0.1", m.apache->port());
    m.run("");
    EXPECT_EQ(read_text(m.target("src/01_src.lisp")), "(new)") << c.what;
  }
}

TEST(Sync, FoldersThatRepeatWithoutEndStopTheRunWithAWarning) {
  // What a server gives for a folder holding two links to itself: every listing shows the same
  // two folders and a file, level after level (below level 9 only while `deep`).
  const std::string listing =
      "<table><tr><th>Name</th></tr>"
      "<tr><td></td><td><a href=\"a/\">a/</a></td><td>2024-09-12 10:34</td></tr>"
      "<tr><td></td><td><a href=\"b/\">b/</a></td><td>2024-09-12 10:34</td></tr>"
      "<tr><td></td><td><a href=\"f.txt\">f.txt</a></td><td>2024-09-12 10:34</td></tr></table>";
  std::size_t requests = 0;
  bool deep = false;
  testing_support::TinyServer server([&](const std::string& target) {
    ++requests;
    // "/varnix/" has 2 slashes and each level adds one, so folders down to level 7 show the
    // listing. That makes 1 + 2 + ... + 128 = 255 files with 255000 bytes, enough to pass each of
    // the limits of 50 folders, 60 files and 200000 bytes.
    const bool shallow = std::count(target.begin(), target.end(), '/') <= 9;
    if (target.back() == '/')
      return testing_support::TinyReply{"HTTP/1.0 200 OK\r\n\r\n" + (deep || shallow ? listing : "<table></table>")};
    // Each file has 1000 bytes, so 200 of them reach the byte limit.
    return testing_support::TinyReply{"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x')};
  });
  struct Case {
    net::MirrorRunLimits limits;
    bool deep;
    std::string bound;
  } cases[] = {
      {{}, true, "100 nested folders"},
      {{50, 100000, 1ULL << 30}, false, "50 folders"},
      {{100000, 60, 1ULL << 30}, false, "60 files"},
      {{100000, 100000, 200000}, false, "200000 bytes"},
  };
  for (const Case& c : cases) {
    // The server's handler holds deep by reference, so this changes its replies for the coming
    // run.
    deep = c.deep;
    shell::set_server_address("127.0.0.1", server.port());
    net::set_use_network_at_start(true);
    ScopedDir local("target");
    std::vector<std::string> warnings;
    utils::UserWarningHandler collect([&](const std::string& w) { warnings.push_back(w); });
    net::set_mirror_run_limits(c.limits);
    requests = 0;
    net::SyncOptions o;
    o.targ_root = local_dir(local.path);
    testing::internal::CaptureStderr();
    auto written = net::sync(shell::Path{}, o);
    testing::internal::GetCapturedStderr();
    // The limits belong to the process. They are reset before the first ASSERT, which could leave
    // the test early and pass them on to later tests.
    net::set_mirror_run_limits({});
    ASSERT_EQ(warnings.size(), 1u) << c.bound;
    EXPECT_NE(warnings[0].find("stopped after " + c.bound), std::string::npos) << warnings[0];
    // With two folders per level, a run that kept branching would need far more requests; this
    // checks that the bound ends the whole run and not just one branch.
    EXPECT_LT(requests, 3000u) << c.bound;
    std::size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(local.path); it != fs::recursive_directory_iterator(); ++it)
      files += it->is_regular_file();
    // A run stopped by a bound still returns what it wrote, unlike one that lost its connection.
    EXPECT_EQ(files, written.size()) << c.bound << ": what was stored is kept and reported";
    EXPECT_TRUE(net::network_used_p()) << "a bound is no network failure";
  }
}

// Signed code with a check of the test's own (a name with Czech letters and a "~"): what an
// interrupted run left staged is removed, a new half that does not verify leaves the old pair with
// its time, a lone signature on the server is an ordinary file, and a new pair that verifies
// replaces both files.
TEST(Sync, SignedPairsReplaceTheOldPairOnlyWhenTheNewOneVerifies) {
  Mirror m;
  m.put("lib/žluťoučký~a.wlib06", "code 1", t0);
  // The signature has the code file's full name plus ".sig"; that is how the two halves are
  // matched.
  m.put("lib/žluťoučký~a.wlib06.sig", "signs code 1", t0);
  m.start();
  net::SyncOptions o;
  o.delete_spare_p = true;
  // The check returns nothing when the pair is good, or the reason as text, which ends up in the
  // warning. Here the signature "signs code 1" fits the code "code 1" and no other.
  o.signed_pairs = net::SignedPairs{"wlib06", "course library", [](const fs::path& code, const fs::path& signature) {
                                        return read_text(signature) == "signs " + read_text(code)
                                                   ? std::nullopt
                                                   : std::optional<std::string>("it is not signed. ");
                                      }};
  EXPECT_EQ(m.run("", o).size(), 2u);

  write_text(m.target("lib/.vx-partial-žluťoučký~a.wlib06.new"), "code 2");  // a run cut off by a power loss
  // The code is new but the signature is still the one for code 1, so the check compares "signs
  // code 1" with "signs code 2" and refuses the pair.
  m.put("lib/žluťoučký~a.wlib06", "code 2", t0 + 3600);
  m.put("lib/b.wlib06.sig", "a signature alone", t0);
  EXPECT_EQ(names(m.run("", o), m.target()), (std::vector<std::string>{"lib/b.wlib06.sig"}));
  // The staged .new file is gone as well, and neither half of the old pair was touched.
  EXPECT_EQ(contents(m.target()), (std::map<std::string, std::string>{{"lib", "/"},
                                                                       {"lib/žluťoučký~a.wlib06", "code 1"},
                                                                       {"lib/žluťoučký~a.wlib06.sig", "signs code 1"},
                                                                       {"lib/b.wlib06.sig", "a signature alone"}}));
  // With the old time kept, the server's version still counts as newer, so the next run tries the
  // pair again.
  EXPECT_EQ(mtime(m.target("lib/žluťoučký~a.wlib06")), t0);
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"The new version of the course library \"žluťoučký~a.wlib06\" from the course server "
                                                  "could not be verified: it is not signed. The previous version is used. "}));

  // The code file on the server is the same as before; the matching signature is what now lets
  // both halves through.
  m.put("lib/žluťoučký~a.wlib06.sig", "signs code 2", t0 + 3600);
  EXPECT_EQ(names(m.run("", o), m.target()), (std::vector<std::string>{"lib/žluťoučký~a.wlib06", "lib/žluťoučký~a.wlib06.sig"}));
  EXPECT_EQ(read_text(m.target("lib/žluťoučký~a.wlib06")), "code 2");
  EXPECT_EQ(mtime(m.target("lib/žluťoučký~a.wlib06")), t0 + 3600);
  // Still the warning from the refused run; a successful replacement adds none.
  EXPECT_EQ(m.warnings.size(), 1u);
}
