// The main window's course callbacks: editors saved before an evaluation, the panels told after
// one and after a file was loaded or undone; and the course's messages written to the listener.
#include <QPointer>
#include <QThread>

#include "ide/file_switchable_layout.h"
#include "ide/ide_interface.h"

namespace ide {

void IdeInterface::install_course_callbacks() {
  // The course may call from a progress worker. Saving happens before the evaluation goes on (the
  // caller waits); the other callbacks only schedule a refresh and return at once.
  QPointer<IdeInterface> self(this);
  model::CourseCallbacks callbacks;
  callbacks.before_evaluation = [self] {
    if (!self) return;
    if (QThread::currentThread() == self->thread()) self->file_panes_->save_all();
    else QMetaObject::invokeMethod(self, [self] { if (self) self->file_panes_->save_all(); }, Qt::BlockingQueuedConnection);
  };
  callbacks.after_evaluation = [self] {
    if (self) QMetaObject::invokeMethod(self, [self] { if (self) Q_EMIT self->course_evaluated(); }, Qt::QueuedConnection);
  };
  auto file_changed = [self](const std::string& file) {
    const QString name = QString::fromStdString(file);
    if (self) QMetaObject::invokeMethod(self, [self, name] { if (self) Q_EMIT self->course_file_changed(name); }, Qt::QueuedConnection);
  };
  callbacks.after_load_file = [file_changed](const std::string& file, bool success) {
    if (success) file_changed(file);
  };
  callbacks.source_unloaded = file_changed;
  backend_.set_course_callbacks(std::move(callbacks));
}

void IdeInterface::write_messages_to_listener() {
  for (const model::OutputItem& item : backend_.course_listener_messages()) write_to_listener(item.texts, item.kind);
}

}  // namespace ide
