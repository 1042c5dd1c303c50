#include "ide/listener_history_file.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "shell/lisp_data.h"
#include "shell/paths.h"

namespace ide {
namespace fs = std::filesystem;

ListenerHistoryFile::ListenerHistoryFile()
    : ListenerHistoryFile(shell::app_data_path(shell::Path::relative("listener-history.lisp")).to_local()) {}

ListenerHistoryFile::ListenerHistoryFile(fs::path file) : file_(std::move(file)) { load(); }

void ListenerHistoryFile::load() {
  QFile in(QString::fromStdString(file_.string()));
  if (!in.exists() || !in.open(QIODevice::ReadOnly)) return;
  const QByteArray text = in.readAll();
  in.close();
  try {
    shell::ReadLimits limits;
    limits.max_text_bytes = std::size_t(kListenerHistoryLimit) * kListenerHistoryLongestInput * 4 + 1024;
    const shell::LispData data = shell::read_lisp_data(text.toStdString(), limits);
    if (!data.is_list()) throw shell::LispReadError("not a list of inputs", 0);
    for (const shell::LispData& d : data.items()) {
      if (!d.is_string()) throw shell::LispReadError("not a list of inputs", 0);
      if (entries_.size() < kListenerHistoryLimit) entries_.append(QString::fromStdString(d.text()));
    }
  } catch (const shell::LispReadError& e) {
    entries_.clear();
    std::error_code ec;
    fs::rename(file_, fs::path(file_.string() + ".damaged"), ec);
    std::fprintf(stderr, "varnix: the listener history %s could not be read (%s); it is kept as %s.damaged\n",
                 file_.string().c_str(), e.what(), file_.string().c_str());
  }
}

bool ListenerHistoryFile::add(const QString& input) {
  if (input.isEmpty() || input.size() > kListenerHistoryLongestInput) return true;
  entries_.prepend(input);
  while (entries_.size() > kListenerHistoryLimit) entries_.removeLast();
  std::vector<shell::LispData> items;
  items.reserve(entries_.size());
  for (const QString& e : entries_) items.push_back(shell::LispData::string(e.toStdString()));
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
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
