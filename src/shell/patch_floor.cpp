/*
 * Keeps one small record on disk, a version number with the patch files that reached it, and
 * measures each start against it. note_patch_level reads the record first, then either stores a
 * newer state or leaves the file alone and sets a message that stays in memory for the rest of the
 * run. The queries for kept files read the record from disk afresh, while the shortfall query only
 * copies that message.
 */
#include "shell/patch_floor.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "shell/code_signatures.h"
#include "shell/error_log.h"
#include "shell/lisp_data.h"
#include "shell/paths.h"

namespace shell {

namespace {

// Guards shortfall alone; the record on disk is read and written without it.
std::mutex mutex;
std::optional<std::string> shortfall;

// Version 7 with the file a.lisp is stored as (7 "a.lisp"). QSaveFile replaces the old file only
// at commit, so a failed write leaves the previous floor in place; the caller is not told.
void store(const PatchFloor& floor) {
  std::vector<LispData> items{LispData::integer(floor.version)};
  for (const std::string& f : floor.files) items.push_back(LispData::string(f));
  const std::filesystem::path file = patch_floor_file();
  std::error_code ec;
  // The error code is not looked at here, since a folder that could not be made shows up as a
  // failed open below.
  std::filesystem::create_directories(file.parent_path(), ec);
  QSaveFile out(QString::fromStdString(file.string()));
  const std::string text = LispData::list(std::move(items)).print() + "\n";
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !out.commit())
    std::fprintf(stderr, "varnix: the patch floor could not be written to %s\n", file.string().c_str());
}

}  // namespace

std::filesystem::path patch_floor_file() { return app_data_path(Path::relative("patch-floor.lisp")).to_local(); }

std::optional<PatchFloor> stored_patch_floor() {
  std::ifstream in(patch_floor_file(), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  try {
    const LispData data = read_lisp_data(text);
    // The version has to come first. Later items that are not strings are skipped instead of
    // spoiling the whole record.
    if (!data.is_list() || data.items().empty() || !data.items()[0].is_integer()) return std::nullopt;
    PatchFloor floor;
    floor.version = static_cast<int>(data.items()[0].integer_value());
    for (std::size_t i = 1; i < data.items().size(); ++i)
      if (data.items()[i].is_string()) floor.files.push_back(data.items()[i].text());
    return floor;
  } catch (const LispReadError&) {
    return std::nullopt;
  }
}

void note_patch_level(int version, const std::vector<std::string>& loaded_files) {
  const std::optional<PatchFloor> floor = stored_patch_floor();
  // At an equal version the record is rewritten only when the file list differs. A start that
  // loaded no files stores nothing, whatever its version.
  if (!floor || version >= floor->version) {
    // This start reaches the floor: its files are the ones kept from now on.
    if (!loaded_files.empty() && (!floor || version > floor->version || loaded_files != floor->files))
      store(PatchFloor{version, loaded_files});
    return;
  }
  const std::string text = "The program patches of this start bring the program to version " + std::to_string(version) +
                           ", but this computer has run version " + std::to_string(floor->version) +
                           " before: a patch may have been withheld or replaced by an older one. ";
  {
    // Only the first shortfall of a run is kept and logged. The block ends before the logging, so
    // the mutex is not held during file output.
    std::lock_guard<std::mutex> lock(mutex);
    if (shortfall) return;
    shortfall = text;
  }
  utils::log_error_to_file_noexcept(text);
  std::fprintf(stderr, "varnix: %s\n", text.c_str());
}

std::vector<std::string> patch_files_kept_by_the_floor() {
  std::vector<std::string> kept;
  if (const auto floor = stored_patch_floor())
    for (const std::string& f : floor->files) {
      kept.push_back(f);
      kept.push_back(f + kSignatureSuffix);
    }
  return kept;
}

std::optional<std::string> patch_floor_shortfall() {
  std::lock_guard<std::mutex> lock(mutex);
  return shortfall;
}

}  // namespace shell
