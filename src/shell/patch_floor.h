#pragma once
// The patch floor of this computer: the highest program version its patches ever brought it to,
// with the patch files that did it. Patches come over plain HTTP, so a withdrawn or an older (but
// validly signed) patch served again must not quietly take a security fix away: the files that
// reached the floor stay in the mirror until a set of patches that reaches it as well replaces
// them, and a start whose patches reach less says so (once in the error log, and in the About
// window).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct PatchFloor {
  int version = 0;
  std::vector<std::string> files;  // file names in the mirror's patches/ folder
};

// The stored floor ("patch-floor.lisp" in the application-data directory); none when there is
// none yet or it cannot be read.
std::optional<PatchFloor> stored_patch_floor();
std::filesystem::path patch_floor_file();

// After the patches of a start are loaded: a version at or above the floor becomes the floor with
// the files loaded; a version below it is logged and remembered for the About window.
void note_patch_level(int version, const std::vector<std::string>& loaded_files);

// The patch files the mirror keeps although the server no longer lists them (with their
// signatures).
std::vector<std::string> patch_files_kept_by_the_floor();

// Why this start's program is older than this computer ran before, for the About window.
std::optional<std::string> patch_floor_shortfall();

}  // namespace shell
