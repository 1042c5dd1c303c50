#pragma once
// Program patches (package PATCHES, src/shell/patches.lisp): the running program's internal
// version, the keys trusted to sign patches, and the start-up's patch steps.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/code_signatures.h"

namespace shell {

// The keys whose signatures make a downloaded patch loadable: the build setting, then the keys
// added for this run (--trust-patch-key; the demo set-up and the tests).
std::vector<PublicKey> trusted_patch_keys();
// Adds a key (64 hex digits) for the rest of this run; false when the text is no key.
bool add_trusted_patch_key(const std::string& hex);

// Why the patch with that signature file may not run (the check with the patch keys), or none.
std::optional<std::string> patch_signature_problem(const std::filesystem::path& patch,
                                                   const std::filesystem::path& signature);

// *BASE-INTERNAL-VERSION*: the version of the program as built, before any patch.
int base_internal_version();

// --patch-sources: the development patch sources for this run (none: ../Patches/ of the sources).
void set_development_patch_sources(const std::optional<std::string>& directory);

// PATCHES:%PROGRAM-VERSION and the other host functions of the patch module.
void install_patch_bindings();
// The start-up's init-patches, compile-development-patches and load-patches steps. The developer's
// source directory (development patches are in its ../Patches/) is `source_dir`.
void install_patch_startup_plugins(const std::string& source_dir);

}  // namespace shell
