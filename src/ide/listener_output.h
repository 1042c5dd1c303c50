#pragma once
// WRITE-TO-LISTENER for a window: texts above the prompt of its visible listener, from any
// thread. A worker's write is handed to the GUI thread and the worker waits until it is shown,
// so output keeps its order with what the worker does next.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "model/evaluation.h"

namespace ide {

class ListenerEditor;

class ListenerOutput {
 public:
  // `gui`: an object living in the GUI thread; `listener`: the visible listener, null when none.
  ListenerOutput(QObject& gui, std::function<ListenerEditor*()> listener)
      : gui_(gui), listener_(std::move(listener)) {}

  void write(const std::vector<std::string>& texts, model::OutputKind kind) const;

 private:
  void write_in_gui_thread(const std::vector<std::string>& texts, model::OutputKind kind) const;

  QObject& gui_;
  std::function<ListenerEditor*()> listener_;
};

}  // namespace ide
