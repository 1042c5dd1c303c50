/*
 * Connects the Lisp patch module with the C++ host: it holds the running version and the keys
 * accepted for signatures, exposes them as functions of package PATCHES, and supplies the start-up
 * steps that call back into Lisp. install_patch_bindings and install_patch_startup_plugins only
 * register functions; the work happens when Lisp or the start-up calls them. The version begins at
 * the build's number, Lisp code can change it through %SET-PROGRAM-VERSION, and the load step
 * finally hands it to the patch floor.
 */
#include "shell/patches.h"

#include <atomic>
#include <mutex>

#include "embedded/boundary.h"
#include "embedded/value.h"
#include "shell/build_settings.h"
#include "shell/patch_floor.h"
#include "shell/paths.h"
#include "shell/startup.h"

namespace shell {
namespace {
// Atomic, so program_version() can be called from another thread without a lock.
std::atomic<int> version{shell::build::kBaseInternalVersion};
}  // namespace

int program_version() { return version.load(); }

}  // namespace shell

namespace shell {
namespace {

using embedded::Value;

std::mutex added_mutex;
std::vector<PublicKey> added_keys;
std::optional<std::string> patch_sources;

// "/x/Patches" becomes "/x/Patches/". An empty name stays empty, because adding "/" would turn "no
// directory" into the root.
std::string as_directory(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Takes a string as it is and has NAMESTRING convert other values, so Lisp code may pass a
// pathname object too. A missing argument throws.
std::string text_arg(const std::vector<Value>& args, std::size_t i) {
  if (i >= args.size()) throw std::invalid_argument("A namestring is needed. ");
  if (args[i].is_string()) return args[i].to_utf8();
  return embedded::call_or_throw("COMMON-LISP", "NAMESTRING", {args[i]}).to_utf8();
}

// Runs a step of the patch module; an abort (the start-up abandoned) and an error both end it.
void call_step(const char* name, const std::vector<Value>& args = {}) {
  // Aborted is tested before ok(), so that giving up the start-up reaches the caller as
  // StartupAbandoned and not as an ordinary Lisp error.
  embedded::CallResult r = embedded::call("PATCHES", name, args);
  if (r.status == embedded::CallResult::Status::Aborted) throw StartupAbandoned(r.message);
  if (!r.ok()) throw embedded::LispError(r);
}

}  // namespace

// Returns a fresh copy, so a signature check can run on it without holding the mutex. A key added
// later counts from the next call on.
std::vector<PublicKey> trusted_patch_keys() {
  std::vector<PublicKey> keys = parse_public_keys(build::kTrustedPatchKeys);
  std::lock_guard<std::mutex> lock(added_mutex);
  keys.insert(keys.end(), added_keys.begin(), added_keys.end());
  return keys;
}

// Text that does not parse changes nothing. A key given twice is stored twice.
bool add_trusted_patch_key(const std::string& hex) {
  auto key = parse_public_key(hex);
  if (!key) return false;
  std::lock_guard<std::mutex> lock(added_mutex);
  added_keys.push_back(*key);
  return true;
}

std::optional<std::string> patch_signature_problem(const std::filesystem::path& patch,
                                                   const std::filesystem::path& signature) {
  return signature_problem(patch, signature, trusted_patch_keys());
}

int base_internal_version() { return build::kBaseInternalVersion; }

void set_development_patch_sources(const std::optional<std::string>& directory) { patch_sources = directory; }

void install_patch_bindings() {
  embedded::define_function("PATCHES", "%PROGRAM-VERSION",
                            [](const std::vector<Value>&) { return embedded::make_integer(shell::program_version()); });
  embedded::define_function("PATCHES", "%SET-PROGRAM-VERSION", [](const std::vector<Value>& args) {
    if (args.size() != 1 || !args[0].is_integer()) throw std::invalid_argument("A program version is a whole number. ");
    shell::version.store(static_cast<int>(args[0].to_integer()));
    return args[0];
  });
  embedded::define_function("PATCHES", "%BASE-INTERNAL-VERSION",
                            [](const std::vector<Value>&) { return embedded::make_integer(base_internal_version()); });
  embedded::define_function("PATCHES", "%PATCH-SIGNATURE-PROBLEM", [](const std::vector<Value>& args) {
    // Lisp sees NIL when the check finds no problem, otherwise the reason as a string.
    auto problem = signature_problem(text_arg(args, 0), trusted_patch_keys());
    return problem ? embedded::make_string(*problem) : embedded::nil();
  });
}

void install_patch_startup_plugins(const std::string& source_dir) {
  StartupPlugins& p = startup_plugins();
  // The lambda keeps its own copy of source_dir, since the step runs after this function has
  // returned.
  p.init_patches = [source_dir] {
    const std::string dir = as_directory(source_dir);
    embedded::call_or_throw("COMMON-LISP", "SET",
                            {embedded::symbol("PATCHES", "*THIS-DIR*"), dir.empty() ? embedded::nil() : embedded::make_string(dir)});
    embedded::call_or_throw("MODEL", "INIT-PATCHES");
    // patch_sources is read when this step runs, so set_development_patch_sources has to be called
    // earlier. The value is set after INIT-PATCHES and so replaces whatever that call left in the
    // variable.
    if (shell::use_development_patches() && patch_sources)
      embedded::call_or_throw("COMMON-LISP", "SET", {embedded::symbol("PATCHES", "*DEVELOPMENT-PATCHES-DIRECTORY*"),
                                                     embedded::make_string(as_directory(*patch_sources))});
  };
  p.compile_development_patches = [] { call_step("%START-UP-COMPILE-DEVELOPMENT-PATCHES"); };
  p.load_patches = [] {
    // Development patches return before note_patch_level, so they neither raise the floor nor
    // report a shortfall. With a NIL directory nothing is loaded.
    if (shell::use_development_patches()) {
      embedded::Value directory = embedded::call_or_throw("COMMON-LISP", "SYMBOL-VALUE",
                                                          {embedded::symbol("PATCHES", "*DEVELOPMENT-PATCHES-DIRECTORY*")});
      if (!directory.is_nil()) call_step("%START-UP-LOAD-PATCHES", {directory});
      return;
    }
    call_step("%START-UP-LOAD-PATCHES",
              {embedded::make_string(shell::local_sync_path(shell::Path::relative("patches/")).namestring())});
    // Reached only when the load step did not throw, so a failed load leaves the stored floor as
    // it was.
    std::vector<std::string> loaded;
    for (const Value& name : embedded::list_elements(embedded::call_or_throw("PATCHES", "LOADED-PATCH-FILE-NAMES")))
      loaded.push_back(name.to_utf8());
    note_patch_level(program_version(), loaded);
  };
}

}  // namespace shell
