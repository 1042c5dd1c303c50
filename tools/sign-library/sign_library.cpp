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
    "  --help                 show this text\n"
    "  --version              show the version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text)) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  return !ec;
}

bool sign(const fs::path& library, const std::string& secret_key) {
  std::string bytes;
  if (!read_file(library, bytes)) {
    std::fprintf(stderr, "vx-sign-library: cannot read %s\n", library.c_str());
    return false;
  }
  std::string signature = shell::sign_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), secret_key);
  fs::path signature_path = library;
  signature_path += shell::kSignatureSuffix;
  if (!write_file(signature_path, signature + "\n")) {
    std::fprintf(stderr, "vx-sign-library: cannot write %s\n", signature_path.c_str());
    return false;
  }
  return true;
}

// Compiles one source with the program's Lisp modules loaded; the library's own package is made by
// the source itself.
bool compile(const fs::path& source, const fs::path& output) {
  const std::string form =
      "(lambda (source output)"
      "  (let ((*package* (find-package \"MODEL\")) (*readtable* (copy-readtable nil)))"
      "    (handler-bind ((warning #'muffle-warning))"
      "      (or (compile-file source :output-file output :verbose nil :print nil)"
      "          (error \"The compiler refused ~a. \" source)))"
      "    t))";
  embedded::CallResult compiler = embedded::eval_text(form);
  if (!compiler.ok()) {
    std::fprintf(stderr, "vx-sign-library: %s\n", compiler.message.c_str());
    return false;
  }
  embedded::CallResult r = embedded::call(compiler.value(), {embedded::make_string(source.string()),
                                                             embedded::make_string(output.string())});
  if (!r.ok()) {
    std::fprintf(stderr, "vx-sign-library: %s: %s\n", source.c_str(), r.message.c_str());
    return false;
  }
  return true;
}

// Compiles one patch source as the program compiles development patches; answers the compiled
// file's name in the output directory.
std::optional<fs::path> compile_patch(const fs::path& source, const fs::path& output_dir) {
  embedded::CallResult name = embedded::call("PATCHES", "COMPILED-PATCH-PATHNAME",
                                             {embedded::make_string(source.string()), embedded::make_string("wpatch06")});
  embedded::CallResult file = name.ok() ? embedded::call("COMMON-LISP", "FILE-NAMESTRING", {name.value()}) : name;
  if (!file.ok()) {
    std::fprintf(stderr, "vx-sign-library: %s: %s\n", source.c_str(), file.message.c_str());
    return std::nullopt;
  }
  const fs::path output = output_dir / file.value().to_utf8();
  embedded::CallResult r = embedded::call("PATCHES", "%COMPILE-PATCH-SOURCE",
                                          {embedded::make_string(source.string()), embedded::make_string(output.string())});
  if (!r.ok() || r.value().is_nil()) {
    std::fprintf(stderr, "vx-sign-library: %s: %s\n", source.c_str(), r.ok() ? "not compiled" : r.message.c_str());
    return std::nullopt;
  }
  return output;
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
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) key_file = args[++i];
    else if (args[i] == "--output-dir" && i + 1 < args.size()) output_dir = args[++i];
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
  fs::create_directories(output_dir);
  if (command == "patch") {
    for (const auto& source : files) {
      auto output = compile_patch(source, output_dir);
      if (!output || !sign(*output, secret_key)) return 1;
    }
    return 0;
  }
  for (const auto& source : files) {
    fs::path output = output_dir / source.filename();
    output.replace_extension(".wlib06");
    if (!compile(source, output) || !sign(output, secret_key)) return 1;
  }
  return 0;
}
