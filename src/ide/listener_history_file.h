#pragma once
// The listener's input history kept across runs: one file in the application-data directory, the
// most recent input first, at most kListenerHistoryLimit inputs, written whole or not at all after
// every input. Windows of one home share the file: each input is merged into what the file holds
// then (under a lock file), so no window's inputs are lost. A damaged file is kept aside
// (".damaged") and the history starts empty.
#include <QString>
#include <QStringList>
#include <filesystem>

namespace ide {

constexpr int kListenerHistoryLimit = 500;
constexpr int kListenerHistoryLongestInput = 20000;  // characters; longer inputs are not kept

class ListenerHistoryFile {
 public:
  // By default "listener-history.lisp" in the application-data directory.
  ListenerHistoryFile();
  explicit ListenerHistoryFile(std::filesystem::path file);

  const QStringList& entries() const { return entries_; }  // most recent first
  // Records one input in front of the inputs the file holds now and writes the file; false (with a
  // log line) when it could not be written.
  bool add(const QString& input);

 private:
  void load();
  std::filesystem::path file_;
  QStringList entries_;
};

}  // namespace ide
