// vx-sign-library: compiles course library sources into signed library files for course authors.
//
//   vx-sign-library keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   vx-sign-library compile --key SECRET_KEY_FILE --output-dir DIR SOURCE.lisp...
//   vx-sign-library sign --key SECRET_KEY_FILE LIBRARY.wlib06...
//   vx-sign-library patch --key SECRET_KEY_FILE --output-dir DIR SOURCE.lisp...
//
// compile turns each source into DIR/NAME.wlib06 (the embedded system's compiled code, made with
// the definition forms of the program loaded) and writes the detached signature NAME.wlib06.sig.
// The program loads a library only when that signature verifies with one of its trusted keys.
// patch does the same for program patches: "201 fix-reader.lisp" becomes DIR/fix-reader.wpatch06
// and its signature (the leading number orders the sources; the patch's PATCH form gives its version).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "library_build.h"
#include "net/network.h"
#include "shell/code_signatures.h"
#include "embedded/boundary.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "shell/version.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: vx-sign-library keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
    "       vx-sign-library compile --key SECRET_KEY_FILE --output-dir DIR SOURCE.lisp...\n"
    "       vx-sign-library sign --key SECRET_KEY_FILE LIBRARY.wlib06...\n"
    "       vx-sign-library patch --key SECRET_KEY_FILE --output-dir DIR SOURCE.lisp...\n"
    "  --key SECRET_KEY_FILE  the secret key that signs\n"
    "  --output-dir DIR       where the compiled files and their signatures go\n"
    "  --course NAME          the course whose package the libraries load into (compile)\n"
    "  --help                 show this text\n"
    "  --version              show the version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

using course_tool::read_file;
using course_tool::write_file;

bool sign(const fs::path& library, const std::string& secret_key) {
  if (course_tool::sign_file(library, secret_key)) return true;
  std::fprintf(stderr, "vx-sign-library: %s was not signed\n", library.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  if (shell::asks_for_version(argc, argv)) {
    std::fputs(shell::version_text("vx-sign-library").c_str(), stdout);
    return 0;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  if (command == "keygen") {
    if (args.size() != 3) return usage();
    shell::KeyPairHex pair = shell::make_key_pair();
    if (!write_file(args[1], pair.secret_key + "\n") || !write_file(args[2], pair.public_key + "\n")) {
      std::fputs("vx-sign-library: cannot write the key files\n", stderr);
      return 1;
    }
    fs::permissions(args[1], fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    std::printf("%s\n", pair.public_key.c_str());
    return 0;
  }
  std::string key_file;
  fs::path output_dir;
  std::vector<fs::path> files;
  std::string course_name = "LIBRARY";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) key_file = args[++i];
    else if (args[i] == "--output-dir" && i + 1 < args.size()) output_dir = args[++i];
    else if (args[i] == "--course" && i + 1 < args.size()) course_name = args[++i];
    else files.emplace_back(args[i]);
  }
  std::string secret_key;
  if (key_file.empty() || files.empty() || !read_file(key_file, secret_key)) return usage();
  if (command == "sign") {
    for (const auto& f : files)
      if (!sign(f, secret_key)) return 1;
    return 0;
  }
  if ((command != "compile" && command != "patch") || output_dir.empty()) return usage();
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "vx-sign-library: %s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  net::set_use_network_at_start(false);
  fs::create_directories(output_dir);
  if (command == "patch") {
    for (const auto& source : files) {
      auto output = course_tool::compile_patch(source, output_dir);
      if (!output || !sign(*output, secret_key)) return 1;
    }
    return 0;
  }
  // Each source compiled and loaded in order; the compiler's findings are the author's to read.
  course_tool::LibraryCompile compiled = course_tool::compile_libraries(files, output_dir, course_name, 2000);
  for (const std::string& problem : compiled.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!compiled.ok()) return 1;
  for (const auto& output : compiled.compiled)
    if (!sign(*output, secret_key)) return 1;
  return 0;
}
