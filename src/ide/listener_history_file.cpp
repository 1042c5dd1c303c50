/*
 * Reads and writes the input history as one printed Lisp list of strings. A read has three
 * outcomes: a missing file gives an empty list, a parsed one gives its inputs, and a failed one
 * gives nothing, with a reason if the text itself was bad. Loading uses that reason to tell a
 * damaged file, which is renamed aside, from one that could not be opened. Adding reads the file
 * again before it puts the new input in front and replaces the file.
 */
#include "ide/listener_history_file.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <cstdio>
#include <optional>

#include "shell/lisp_data.h"
#include "shell/paths.h"

namespace ide {
namespace fs = std::filesystem;

ListenerHistoryFile::ListenerHistoryFile()
    : ListenerHistoryFile(shell::app_data_path(shell::Path::relative("listener-history.lisp")).to_local()) {}

ListenerHistoryFile::ListenerHistoryFile(fs::path file) : file_(std::move(file)) { load(); }

namespace {

// The inputs the file holds now, or none when it cannot be read as a history.
std::optional<QStringList> read_entries(const fs::path& file, std::string* why = nullptr) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.exists()) return QStringList{};
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = in.readAll();
  try {
    shell::ReadLimits limits;
    // Room for a full history: 500 * 20000 * 4 + 1024 = 40,001,024 bytes, four for each character
    // and 1024 spare.
    limits.max_text_bytes = std::size_t(kListenerHistoryLimit) * kListenerHistoryLongestInput * 4 + 1024;
    const shell::LispData data = shell::read_lisp_data(text.toStdString(), limits);
    if (!data.is_list()) throw shell::LispReadError("not a list of inputs", 0);
    QStringList entries;
    for (const shell::LispData& d : data.items()) {
      if (!d.is_string()) throw shell::LispReadError("not a list of inputs", 0);
      // Inputs past the 500th are dropped but still type-checked, so a non-string there makes the
      // whole file damaged.
      if (entries.size() < kListenerHistoryLimit) entries.append(QString::fromStdString(d.text()));
    }
    return entries;
  } catch (const shell::LispReadError& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
}

}  // namespace

void ListenerHistoryFile::load() {
  std::string why;
  if (auto entries = read_entries(file_, &why)) {
    entries_ = *entries;
    return;
  }
  if (why.empty()) return;  // unreadable for now (permissions): nothing is moved
  entries_.clear();
  std::error_code ec;
  fs::rename(file_, fs::path(file_.string() + ".damaged"), ec);
  std::fprintf(stderr, "varnix: the listener history %s could not be read (%s); it is kept as %s.damaged\n",
               file_.string().c_str(), why.c_str(), file_.string().c_str());
}

bool ListenerHistoryFile::add(const QString& input) {
  // Skipping counts as success: an input of 20000 characters is kept, one of 20001 is not, without
  // a log line.
  if (input.isEmpty() || input.size() > kListenerHistoryLongestInput) return true;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  // Another window on the same home writes the same file: its inputs since this one read the file
  // are merged in, newest first, instead of being overwritten by this window's older copy.
  QLockFile lock(QString::fromStdString(file_.string() + ".lock"));
  lock.setStaleLockTime(10000);
  const bool locked = lock.tryLock(2000);
  if (locked) {
    // A failed read leaves the inputs in memory as the base for the new one.
    if (auto current = read_entries(file_)) entries_ = *current;
  }
  entries_.prepend(input);
  while (entries_.size() > kListenerHistoryLimit) entries_.removeLast();
  std::vector<shell::LispData> items;
  items.reserve(entries_.size());
  for (const QString& e : entries_) items.push_back(shell::LispData::string(e.toStdString()));
  // QSaveFile writes a temporary file that replaces the old one at commit, so a failed write
  // leaves the earlier history in place.
  QSaveFile out(QString::fromStdString(file_.string()));
  if (out.open(QIODevice::WriteOnly)) {
    const QByteArray text = QByteArray::fromStdString(shell::LispData::list(std::move(items)).print() + "\n");
    if (out.write(text) == text.size() && out.commit()) return true;
  }
  std::fprintf(stderr, "varnix: the listener history could not be written to %s: %s\n", file_.string().c_str(),
               out.errorString().toLocal8Bit().constData());
  return false;
}

}  // namespace ide
