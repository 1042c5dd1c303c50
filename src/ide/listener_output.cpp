/*
 * Writes texts above the visible listener's prompt, in the order given, and drops them when there
 * is no listener.
 */
#include "ide/listener_output.h"

#include <QThread>

#include "ide/listener_editor.h"

namespace ide {

void ListenerOutput::write_in_gui_thread(const std::vector<std::string>& texts, model::OutputKind kind) const {
  ListenerEditor* l = listener_();
  if (!l) return;
  for (const std::string& text : texts) l->write_before_prompt(QString::fromStdString(text), kind);
}

void ListenerOutput::write(const std::vector<std::string>& texts, model::OutputKind kind) const {
  // A blocking queued call to the caller's own thread would deadlock, so the GUI thread writes
  // directly.
  if (QThread::currentThread() == gui_.thread()) {
    write_in_gui_thread(texts, kind);
    return;
  }
  QMetaObject::invokeMethod(
      &gui_, [this, texts, kind] { write_in_gui_thread(texts, kind); }, Qt::BlockingQueuedConnection);
}

}  // namespace ide
