// vx-course: the course author's tool (see the teacher's guide, tools/course-tool/README.md).
//
//   vx-course check DIR [--library-sources LIBDIR] [--year YEAR] [--name NAME] [--tree TREE]
//   vx-course build DIR --key KEYFILE --out TREE [--year YEAR] [--name NAME] [--library-sources LIBDIR]
//                   [--patch-sources PATCHDIR] [--patch-key KEYFILE] [--replace-other-year]
//   vx-course serve TREE
//   vx-course try TREE [--public-key FILE]
//   vx-course keygen KEYFILE
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "course_folder.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "library_build.h"
#include "net/network.h"
#include "shell/code_signatures.h"
#include "shell/version.h"

namespace fs = std::filesystem;
using namespace course_tool;

namespace {

const char* kUsage =
    "usage: vx-course check DIR [--library-sources LIBDIR] [--year YEAR] [--name NAME] [--tree TREE]\n"
    "       vx-course build DIR --key KEYFILE --out TREE [--year YEAR] [--name NAME]\n"
    "                       [--library-sources LIBDIR] [--patch-sources PATCHDIR] [--patch-key KEYFILE]\n"
    "                       [--replace-other-year]\n"
    "       vx-course serve TREE\n"
    "       vx-course try TREE [--public-key FILE]\n"
    "       vx-course keygen KEYFILE\n"
    "  --library-sources LIBDIR  the library sources (default DIR/library-sources/)\n"
    "  --year YEAR               check or build the course as the run of YEAR\n"
    "  --name NAME               the course's name, for a folder that does not tell it\n"
    "  --tree TREE               a server tree in which dependency courses are looked for\n"
    "  --key KEYFILE             the secret key that signs the libraries\n"
    "  --out TREE                the server tree built into\n"
    "  --patch-sources PATCHDIR  program patch sources (default DIR/patches/)\n"
    "  --patch-key KEYFILE       the secret key that signs the patches (default --key)\n"
    "  --replace-other-year      replace a course of another academic year that TREE holds\n"
    "  --public-key FILE         the public key that try's window trusts\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n";

// Wrong usage ends with status 2, which sets it apart from status 1 for a command that ran and
// failed or found problems.
int usage(const std::string& problem = "") {
  if (!problem.empty()) std::fprintf(stderr, "vx-course: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// The command line sorted into its parts. Option names keep their leading dashes as keys, and a
// repeated option keeps its last value.
struct Options {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};

// Sorts the arguments after the command without regard to their order or to which command they
// suit: "build d --key k --out t" gives one positional, d, and two values. Each command checks for
// itself what it needs.
std::optional<Options> parse(int argc, char** argv) {
  static const std::set<std::string> with_value = {"--library-sources", "--year", "--name", "--tree", "--key",
                                                   "--out", "--patch-sources", "--patch-key", "--public-key"};
  static const std::set<std::string> flags = {"--replace-other-year"};
  Options o;
  if (argc < 2) return std::nullopt;
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (with_value.count(a)) {
      if (i + 1 >= argc) return std::nullopt;
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // dashes.
      o.values[a] = argv[++i];
    } else if (flags.count(a)) {
      o.flags.insert(a);
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "vx-course: unknown option %s\n", a.c_str());
      return std::nullopt;
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

std::string value_or(const Options& o, const std::string& key, const std::string& fallback = "") {
  auto it = o.values.find(key);
  return it == o.values.end() ? fallback : it->second;
}

fs::path program_dir() {
  std::error_code ec;
  // The link names the running executable itself, so programs installed beside it are found
  // whatever the working directory or PATH. If it cannot be read, the current folder stands in.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// A program installed beside this one (varnix, varnix-cli).
fs::path sibling_program(const std::string& name) { return program_dir() / name; }

// The course server script, installed beside the program (the build tree has it in the same place).
fs::path serve_script() {
  const fs::path script = program_dir() / ".." / "share" / "varnix" / "serve-course.sh";
  // An empty path tells the caller that the script is not installed.
  return fs::exists(script) ? script : fs::path();
}

// The casts matter because isspace is undefined for negative char values, which bytes outside
// ASCII can be.
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

fs::path make_temp_dir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  // mkdtemp replaces the X's in the string's own buffer, so the pattern returned afterwards is the
  // name of the folder made. The exception is caught in main and ends the program with status 1.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

// Owns a temporary folder for the length of a scope. Its removal ignores errors, since an
// exception leaving a destructor would end the program.
struct TempDir {
  fs::path path;
  explicit TempDir(const char* stem) : path(make_temp_dir(stem)) {}
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs PROGRAM with ARGS and extra environment; standard error (and output, when OUT is given)
// collected. Answers the exit status (-1 when it could not run).
int run_program(const fs::path& program, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env, std::string* err, std::string* out,
                const fs::path& scratch) {
  // Both names are fixed inside SCRATCH, so a later call with the same folder overwrites the
  // earlier output; the texts are read into ERR and OUT before returning.
  const fs::path err_file = scratch / "child.err", out_file = scratch / "child.out";
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // From here to _exit only the child runs, so the environment and the redirected streams change
    // for the new program and not for this one.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (err) freopen(err_file.c_str(), "w", stderr);
    if (out) freopen(out_file.c_str(), "w", stdout);
    freopen("/dev/null", "r", stdin);
    std::vector<char*> argv;
    std::string p = program.string();
    argv.push_back(p.data());
    // execv wants writable char pointers, so the arguments are copied into strings that live until
    // the call.
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(p.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the parent, which would otherwise run or be printed twice. The caller sees status 127
    // for a program that could not be started.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (err) read_file(err_file, *err);
  if (out) read_file(out_file, *out);
  // A child ended by a signal has no exit status and gives -1, as does a failed fork.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool boot_lisp(int argc, char** argv) {
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "vx-course: %s\n", boot.error.c_str());
    return false;
  }
  // The bindings are installed only after a successful boot, and both come before any
  // embedded::call of the commands.
  app::install_all_lisp_bindings();
  // The author's tools never talk to a course server.
  net::set_use_network_at_start(false);
  return true;
}

// One course under two identities. The difference between source.year and built.year is how far
// the dates move when the files are laid out, and the built identity names the folders and is
// passed to the Lisp side.
struct Course {
  fs::path dir;
  CourseIdentity source;  // as the folder says
  CourseIdentity built;   // as it is checked or built (--year, --name)
  fs::path library_sources;
};

// Turns the options into a Course, or prints what is wrong and answers empty. Without exactly one
// folder it answers empty silently, since the callers then print the usage text.
std::optional<Course> course_from(const Options& o) {
  if (o.positional.size() != 1) return std::nullopt;
  Course c;
  c.dir = fs::absolute(o.positional[0]);
  if (!fs::is_directory(c.dir)) {
    std::fprintf(stderr, "vx-course: no such course folder: %s\n", c.dir.c_str());
    return std::nullopt;
  }
  auto identity = course_identity(c.dir);
  const std::string year = value_or(o, "--year"), name = value_or(o, "--name");
  // A folder that tells its identity needs neither option; one that does not needs both.
  if (!identity && (year.empty() || name.empty())) {
    std::fprintf(stderr,
                 "vx-course: %s does not tell the course's year and name (it is not a folder YEAR/NAME and its "
                 "sources have no metadata lines): give --year and --name\n",
                 c.dir.c_str());
    return std::nullopt;
  }
  c.source = identity.value_or(CourseIdentity{0, name});
  // With no year known from the folder, --year serves as the source year too, so no dates move. A
  // folder 2023/intro checked with --year 2024 has source year 2023 and built year 2024, and its
  // dates move by one year.
  if (c.source.year == 0) c.source.year = std::atoi(year.c_str());
  c.built = c.source;
  if (!year.empty()) {
    c.built.year = std::atoi(year.c_str());
    // atoi gives 0 for text that does not begin with a number, so "abc" is refused here as well.
    if (c.built.year < 1900 || c.built.year > 9999) {
      std::fprintf(stderr, "vx-course: not a year: %s\n", year.c_str());
      return std::nullopt;
    }
  }
  if (!name.empty()) c.built.name = name;
  c.library_sources = value_or(o, "--library-sources", (c.dir / "library-sources").string());
  return c;
}

// The finding's file as the author knows it.
std::string shown_file(const std::string& file, const Course& c, const fs::path& library_copy) {
  // The closing slash keeps a neighbouring folder whose name merely begins the same from matching.
  const std::string copy = library_copy.string() + "/";
  if (file.rfind(copy, 0) == 0) return (fs::absolute(c.library_sources) / file.substr(copy.size())).string();
  if (!file.empty() && file[0] == '/') return file;
  return (c.dir / file).string();
}

// ---------------------------------------------------------------------------------------------
// check

struct Finding {
  std::string file;
  int line = 1;
  std::string kind;
  std::string text;
};

// The findings of the load report of one lecture (what varnix-cli writes after "course ...").
std::vector<Finding> load_report_findings(const std::string& report, int lecture, const Course& c) {
  std::vector<Finding> findings;
  std::istringstream in(report);
  std::string line, file;
  bool started = false, summary = false;
  while (std::getline(in, line)) {
    if (!started) {
      started = line.rfind("varnix-cli: course ", 0) == 0;
      continue;
    }
    if (line.rfind(";; File \"", 0) == 0) {
      // The opening text up to and including the quote is 9 characters, so the name runs from
      // position 9 to the next quote.
      file = line.substr(9, line.find('"', 9) - 9);
      continue;
    }
    if (line.rfind(";; Error", 0) == 0 || line.rfind(";; Warning", 0) == 0) summary = true;
    if (summary || file.empty() || trimmed(line).empty()) continue;
    std::string text = trimmed(line);
    // The kind has to be taken before the loop below strips the prefix that tells it.
    const bool warning = text.rfind("Warning: ", 0) == 0;
    for (const char* prefix : {"Error: ", "Warning: "})
      if (text.rfind(prefix, 0) == 0) text = text.substr(std::string(prefix).size());
    // The report gives a bare file name. A file of that name in src/ wins; otherwise the finding
    // is put down to student/.
    const std::string where = fs::exists(c.dir / "src" / file) ? "src/" + file : "student/" + file;
    findings.push_back({(c.dir / where).string(), 1, warning ? "warning" : "error",
                        "lecture " + std::to_string(lecture) + ": " + text});
  }
  return findings;
}

// Checks the course in two passes, working on copies in a temporary folder. The Lisp side first
// checks the laid-out files in this process and tells how many lectures there are; then varnix-cli
// loads each lecture in a process of its own. The findings of both are merged, sorted and printed
// to standard output, and the status is 1 if there are any.
int check(const Options& o, int argc, char** argv) {
  auto c = course_from(o);
  if (!c) return usage();
  TempDir work("vx-course-check");
  const fs::path root = work.path / "varnix";
  const fs::path course_dir = root / "courses" / std::to_string(c->built.year) / c->built.name;
  lay_out_course_files(c->dir, course_dir, c->source.year, c->built.year);
  // Courses it may depend on: beside it in a folder of years, and in a server tree given.
  std::vector<fs::path> year_folders;
  // At the root of the file system a path is its own parent, so a course folder there has no
  // folder of years above it.
  if (c->dir.parent_path().parent_path() != c->dir.parent_path()) year_folders.push_back(c->dir.parent_path().parent_path());
  if (o.values.count("--tree")) year_folders.push_back(fs::path(value_or(o, "--tree")) / "varnix" / "courses");
  for (const fs::path& years : year_folders) {
    std::error_code ec;
    if (!fs::is_directory(years, ec)) continue;
    for (const auto& year : fs::directory_iterator(years, ec)) {
      if (!year.is_directory()) continue;
      for (const auto& other : fs::directory_iterator(year.path(), ec)) {
        const fs::path target = root / "courses" / year.path().filename() / other.path().filename();
        // A target that exists is kept: the course being checked was laid out first and must not
        // be overwritten, and a course found beside it wins over one of the same year and name in
        // --tree. The equivalence test keeps the author's own folder from being copied in again
        // under its source year.
        if (!other.is_directory() || fs::exists(target) || fs::equivalent(other.path(), c->dir, ec)) continue;
        fs::create_directories(target);
        fs::copy(other.path(), target, fs::copy_options::recursive);
      }
    }
  }
  // The student files where a student's program keeps them; the library sources in a folder of
  // their own, compiled there (never beside the author's sources).
  const fs::path students = work.path / "students";
  fs::create_directories(students / c->built.name);
  for (const fs::path& f : lisp_files_in(c->dir / "student")) fs::copy_file(f, students / c->built.name / f.filename());
  const fs::path library_copy = work.path / "library-sources" / c->built.name;
  fs::create_directories(library_copy);
  if (!boot_lisp(argc, argv)) return 1;
  std::vector<embedded::Value> library_names;
  for (const fs::path& f : lisp_files_in(c->library_sources)) {
    fs::copy_file(f, library_copy / f.filename());
    // The Lisp side is given the copies' paths, which shown_file later maps back.
    library_names.push_back(embedded::make_string((library_copy / f.filename()).string()));
  }
  embedded::CallResult r = embedded::call(
      "MODEL", "CHECK-LAID-OUT-COURSE-FOR-AUTHOR",
      {embedded::make_string(root.string() + "/"), embedded::make_string(students.string() + "/"),
       embedded::make_integer(c->built.year), embedded::make_string(c->built.name), embedded::make_list(library_names),
       embedded::make_string(library_copy.string() + "/")});
  if (!r.ok()) {
    std::fprintf(stderr, "vx-course: the check failed: %s\n", r.message.c_str());
    return 1;
  }
  std::vector<embedded::Value> answer = embedded::list_elements(r.value());
  std::vector<Finding> findings;
  // Each finding comes as four parts in a fixed order: file, line, kind and text.
  for (const auto& f : embedded::list_elements(answer.at(0))) {
    std::vector<embedded::Value> parts = embedded::list_elements(f);
    findings.push_back({shown_file(parts.at(0).to_utf8(), *c, library_copy), static_cast<int>(parts.at(1).to_integer()),
                        parts.at(2).to_utf8(), parts.at(3).to_utf8()});
  }
  const int last_lecture = static_cast<int>(answer.at(1).to_integer());

  // Every lecture loaded as a student's start loads it, each in a fresh session of its own.
  const fs::path cli = sibling_program("varnix-cli");
  // Holds what has been reported as pairs of file and text, without the lecture. A problem that
  // shows in lecture 3 and again in each later one is therefore told once, for lecture 3.
  std::set<std::pair<std::string, std::string>> told;
  for (const Finding& f : findings) told.insert({f.file, trimmed(f.text)});
  for (int lecture = 1; lecture <= last_lecture; ++lecture) {
    const fs::path home = work.path / ("home-" + std::to_string(lecture));
    fs::create_directories(home / "data" / "VX Varnix");
    // The laid-out tree goes where XDG_DATA_HOME below will point, so the trial finds its courses
    // there. A new home for each lecture keeps one load's saved state out of the next.
    fs::copy(root, home / "data" / "VX Varnix" / "sync", fs::copy_options::recursive);
    std::vector<std::string> args = {"--no-network", "--year", std::to_string(c->built.year), "--course", c->built.name,
                                     "--lecture", std::to_string(lecture), "--eval", "1"};
    if (!library_names.empty()) {
      // The option gets the folder above the course's own, since the copies lie in
      // library-sources/NAME.
      args.insert(args.end(), {"--development-libraries", "--library-sources", (work.path / "library-sources").string()});
    }
    std::string report, listener;
    const int status = run_program(cli, args,
                                   {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()},
                                    {"XDG_CONFIG_HOME", (home / "config").string()},
                                    {"XDG_CACHE_HOME", (home / "cache").string()}, {"QT_QPA_PLATFORM", "offscreen"}},
                                   &report, &listener, work.path);
    // Statuses 0 and 1 both leave a report to read. Any other, such as 127 for a missing
    // varnix-cli or -1 for a crash, becomes a finding of its own with the raw output, and the next
    // lecture is still tried.
    if (status != 0 && status != 1) {
      findings.push_back({(c->dir / "plist.lisp").string(), 1, "error",
                          "lecture " + std::to_string(lecture) + ": the trial load did not finish:\n" + report});
      continue;
    }
    for (Finding& f : load_report_findings(report, lecture, *c)) {
      // What the files' own check told already (the same text) is not told again.
      const std::string plain = trimmed(f.text.substr(f.text.find(": ") + 2));
      if (!told.insert({f.file, plain}).second) continue;
      findings.push_back(f);
    }
  }
  // A stable sort keeps findings of the same file and line in the order found: the files' own
  // check first, then the lectures in rising order.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  for (const Finding& f : findings)
    std::printf("%s:%d: %s: %s\n", f.file.c_str(), f.line, f.kind.c_str(), trimmed(f.text).c_str());
  if (findings.empty())
    std::fprintf(stderr, "vx-course: %s %d: no problems found (lectures 1 to %d loaded)\n", c->built.name.c_str(),
                 c->built.year, last_lecture);
  return findings.empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// build

bool read_key(const std::string& file, std::string& key) {
  if (!read_file(file, key)) {
    std::fprintf(stderr, "vx-course: cannot read the key file %s\n", file.c_str());
    return false;
  }
  // keygen ends the key with a newline, which would not parse as hex.
  key = trimmed(key);
  if (public_key_of(key).empty()) {
    std::fprintf(stderr, "vx-course: %s does not hold a secret signing key (make one with vx-course keygen)\n",
                 file.c_str());
    return false;
  }
  return true;
}

void print_changes(const TreeChanges& changes) {
  for (const std::string& line : changes.lines) std::printf("%s\n", line.c_str());
}

// Replaces the files of TARGET by those of STAGING (both folders of the same file system); prints
// what changed.
TreeChanges replace_folder(const fs::path& staging, const fs::path& target, const std::string& shown) {
  // The comparison has to come before the renames, since afterwards TARGET already holds the new
  // files.
  TreeChanges changes = compare_trees(files_below(target), files_below(staging), shown);
  const fs::path old = target.parent_path() / ("." + target.filename().string() + ".old");
  fs::remove_all(old);
  // Renaming within one folder keeps the time without a TARGET short, and the old files are
  // deleted only once the new ones are in place.
  if (fs::exists(target)) fs::rename(target, old);
  fs::rename(staging, target);
  fs::remove_all(old);
  return changes;
}

// Builds into a staging folder and swaps it in at the end. Keys are read before anything is
// written, and libraries and patches are all compiled and signed before the swap, so an error in
// any of them leaves the served course as it was.
int build(const Options& o, int argc, char** argv) {
  auto c = course_from(o);
  if (!c) return usage();
  if (!o.values.count("--key") || !o.values.count("--out")) return usage("build needs --key KEYFILE and --out TREE");
  std::string key, patch_key;
  if (!read_key(value_or(o, "--key"), key)) return 1;
  const fs::path patch_sources = value_or(o, "--patch-sources", (c->dir / "patches").string());
  const std::vector<fs::path> patches = lisp_files_in(patch_sources);
  // The patch key is asked for only when there are patches, and --key serves when --patch-key is
  // not given.
  if (!patches.empty() && !read_key(value_or(o, "--patch-key", value_or(o, "--key")), patch_key)) return 1;

  const fs::path tree = fs::absolute(value_or(o, "--out"));
  const fs::path server = tree / "varnix";
  const fs::path year_dir = server / "courses" / std::to_string(c->built.year);
  const fs::path target = year_dir / c->built.name;
  const int current = current_academic_year();
  // Only replacing an existing course of another year needs the flag. With 2025 as the current
  // year, a first build for 2024 goes through, but a second one into the same tree is refused.
  if (fs::exists(target) && c->built.year != current && !o.flags.count("--replace-other-year")) {
    std::fprintf(stderr,
                 "vx-course: %s already holds the course %s of %d, not of the current academic year %d: its "
                 "students may still use it. Give --replace-other-year to replace it, or --year %d to build this "
                 "year's run.\n",
                 tree.c_str(), c->built.name.c_str(), c->built.year, current, current);
    return 1;
  }
  fs::create_directories(year_dir);
  // The staging folder lies beside the target, so the final rename stays in one file system. One
  // left by an interrupted build is removed first, or its files would mix with the new ones.
  const fs::path staging = year_dir / ("." + c->built.name + ".new");
  fs::remove_all(staging);
  lay_out_course_files(c->dir, staging, c->source.year, c->built.year);

  if (!boot_lisp(argc, argv)) return 1;
  const std::vector<fs::path> libraries = lisp_files_in(c->library_sources);
  if (!libraries.empty()) {
    fs::create_directories(staging / "library");
    LibraryCompile compiled = compile_libraries(libraries, staging / "library", c->built.name, c->built.year);
    // The author's own findings: the teacher's build output, never a student's screen.
    for (const std::string& p : compiled.problems) std::fprintf(stderr, "%s\n", p.c_str());
    bool ok = compiled.ok();
    for (const auto& file : compiled.compiled)
      if (file && !sign_file(*file, key)) ok = false;
    if (!ok) {
      fs::remove_all(staging);
      std::fprintf(stderr, "vx-course: the course library did not compile; %s was left as it was\n", tree.c_str());
      return 1;
    }
  }
  // Patches are compiled outside the tree, because the server's patches folder is shared and must
  // not receive some of them when a later one fails.
  TempDir compiled_patches("vx-course-patches");
  for (const fs::path& source : patches) {
    auto output = compile_patch(source, compiled_patches.path);
    if (!output || !sign_file(*output, patch_key)) {
      fs::remove_all(staging);
      std::fprintf(stderr, "vx-course: the patch %s did not compile; %s was left as it was\n", source.c_str(),
                   tree.c_str());
      return 1;
    }
  }

  const std::string shown = "varnix/courses/" + std::to_string(c->built.year) + "/" + c->built.name + "/";
  std::printf("%s %d into %s:\n", c->built.name.c_str(), c->built.year, tree.c_str());
  TreeChanges changes = replace_folder(staging, target, shown);
  print_changes(changes);
  int unchanged = changes.unchanged, changed = static_cast<int>(changes.lines.size());
  // Patches and help belong to the whole server: files are added or replaced, never removed.
  auto merge_into = [&](const fs::path& from, const fs::path& to, const std::string& prefix) {
    auto before = files_below(to);
    // Starting from the files already there and laying the new ones over them leaves nothing to
    // report as removed. The comparison uses the maps read before writing, so it shows the state
    // before the merge.
    auto after = before;
    for (const auto& [path, bytes] : files_below(from)) after[path] = bytes;
    TreeChanges merged = compare_trees(before, after, prefix);
    for (const auto& [path, bytes] : files_below(from)) {
      fs::create_directories((to / path).parent_path());
      write_file(to / path, bytes);
    }
    print_changes(merged);
    changed += static_cast<int>(merged.lines.size());
    unchanged += merged.unchanged;
  };
  // sign_file put the signatures beside the compiled patches, so this copies both.
  if (!patches.empty()) merge_into(compiled_patches.path, server / "patches", "varnix/patches/");
  if (fs::is_directory(c->dir / "help")) merge_into(c->dir / "help", server / "help", "varnix/help/");
  std::printf("%d changed, %d unchanged\n", changed, unchanged);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// serve, try, keygen

int serve(const Options& o) {
  if (o.positional.size() != 1) return usage();
  const fs::path script = serve_script();
  if (script.empty()) {
    std::fputs("vx-course: the course server script is missing from this installation\n", stderr);
    return 1;
  }
  const std::string tree = fs::absolute(o.positional[0]).string();
  if (!fs::is_directory(fs::path(tree) / "varnix")) {
    std::fprintf(stderr, "vx-course: %s has no varnix/ folder: build a course into it first\n", tree.c_str());
    return 1;
  }
  // execl replaces this process with the script, so signals and the exit status belong to the
  // server itself. It returns only on failure, which is why an error follows without a test.
  execl("/bin/bash", "bash", script.c_str(), "run", tree.c_str(), static_cast<char*>(nullptr));
  std::perror("vx-course: bash");
  return 1;
}

// Starts a server on this machine, opens the student program on it and stops the server when that
// program ends. The whole trial uses a temporary home, so the author's own settings and data are
// not involved.
int try_course(const Options& o) {
  if (o.positional.size() != 1) return usage();
  const fs::path script = serve_script();
  const std::string tree = fs::absolute(o.positional[0]).string();
  if (script.empty() || !fs::is_directory(fs::path(tree) / "varnix")) {
    std::fprintf(stderr, "vx-course: %s\n", script.empty() ? "the course server script is missing" : "no varnix/ folder in TREE");
    return 1;
  }
  std::vector<std::string> trust;
  if (o.values.count("--public-key")) {
    std::string key;
    if (!read_file(value_or(o, "--public-key"), key) || !shell::parse_public_key(trimmed(key))) {
      std::fprintf(stderr, "vx-course: %s does not hold a public key\n", value_or(o, "--public-key").c_str());
      return 1;
    }
    // The one key given is trusted for libraries and patches alike. A build made with a different
    // --patch-key thus has patches signed by a key that is not passed on here.
    trust = {"--trust-library-key", trimmed(key), "--trust-patch-key", trimmed(key)};
  }
  TempDir home("vx-course-try");
  std::string started;
  if (run_program("/bin/bash", {script.string(), "start", tree}, {}, nullptr, &started, home.path) != 0) {
    std::fputs("vx-course: the course server did not start\n", stderr);
    return 1;
  }
  std::istringstream words(started);
  std::string port, state;
  // The script's output is read as two words: the port the window connects to, and a state that is
  // handed back unchanged to stop this same server.
  words >> port >> state;
  std::fprintf(stderr, "vx-course: serving %s on http://127.0.0.1:%s/varnix/ for a student's window in a fresh home\n",
               tree.c_str(), port.c_str());
  std::vector<std::string> args = {"--server", "127.0.0.1:" + port};
  args.insert(args.end(), trust.begin(), trust.end());
  // Waits until the window is closed, so the server runs for as long as it is in use.
  const int status = run_program(sibling_program("varnix"), args,
                                 {{"HOME", home.path.string()}, {"XDG_DATA_HOME", (home.path / "data").string()},
                                  {"XDG_CONFIG_HOME", (home.path / "config").string()},
                                  {"XDG_CACHE_HOME", (home.path / "cache").string()}},
                                 nullptr, nullptr, home.path);
  // Runs whatever the window's status was, and before the temporary home is removed at the end of
  // the function.
  run_program("/bin/bash", {script.string(), "stop", state}, {}, nullptr, nullptr, home.path);
  return status < 0 ? 1 : status;
}

// Makes a key pair and writes the secret part to KEYFILE and the public part to KEYFILE.pub, each
// as hex with a newline. An existing secret key is never replaced.
int keygen(const Options& o) {
  if (o.positional.size() != 1) return usage();
  const fs::path secret = o.positional[0];
  fs::path pub = secret;
  pub += ".pub";
  if (fs::exists(secret)) {
    std::fprintf(stderr, "vx-course: %s exists already; a new key would leave its libraries unverifiable\n",
                 secret.c_str());
    return 1;
  }
  shell::KeyPairHex pair = shell::make_key_pair();
  // The secret part is readable by its owner only, from the moment it exists.
  const mode_t previous = umask(077);
  const bool written = write_file(secret, pair.secret_key + "\n");
  umask(previous);
  if (!written || !write_file(pub, pair.public_key + "\n")) {
    std::fputs("vx-course: cannot write the key files\n", stderr);
    return 1;
  }
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  std::printf("Secret key: %s (only you may read it; keep it off the course server)\n", secret.c_str());
  std::printf("Public key: %s\n", pub.c_str());
  std::printf("To trust it, build the program with\n  -DVX_TRUSTED_LIBRARY_KEYS=%s\n", pair.public_key.c_str());
  std::printf("or start it with\n  --trust-library-key %s\n", pair.public_key.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before parsing, since a version option is not a command that the code below knows.
  if (shell::asks_for_version(argc, argv)) {
    std::fputs(shell::version_text("vx-course").c_str(), stdout);
    return 0;
  }
  auto options = parse(argc, argv);
  if (!options) return usage();
  const std::string& command = options->command;
  // Help is recognised only in the place of the command and goes to standard output with status 0.
  // After a command, --help is an unknown option and ends with status 2.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // File system calls without an error code and make_temp_dir report failure by throwing. Catching
  // here turns that into a message and status 1, and lets the commands' temporary folders be
  // removed on the way out.
  try {
    if (command == "check") return check(*options, argc, argv);
    if (command == "build") return build(*options, argc, argv);
    if (command == "serve") return serve(*options);
    if (command == "try") return try_course(*options);
    if (command == "keygen") return keygen(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx-course: %s\n", e.what());
    return 1;
  }
  return usage("unknown command " + command);
}
