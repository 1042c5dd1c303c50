/*
 * Keeps the listeners in a widget stack and shows the one for the language asked for. A request
 * searches the stack first, and a miss builds a listener that shares the layout's history file and
 * passes its signals on as the layout's own. The stack itself is the list of listeners; there is
 * no second record to keep in step.
 */
#include "ide/listener_layout.h"

#include "ide/listener_editor.h"
#include "ide/listener_history_file.h"

namespace ide {

ListenerLayout::ListenerLayout(model::ListenerBackend& backend, QWidget* parent)
    : QStackedWidget(parent), backend_(backend), history_file_(std::make_unique<ListenerHistoryFile>()) {
  setObjectName("listener-layout");
  setAccessibleName("Listener area");
  reinit();
}

ListenerLayout::~ListenerLayout() = default;

ListenerEditor* ListenerLayout::listener() const { return qobject_cast<ListenerEditor*>(currentWidget()); }

QList<ListenerEditor*> ListenerLayout::panes() const {
  QList<ListenerEditor*> result;
  for (int i = 0; i < count(); ++i)
    if (auto* e = qobject_cast<ListenerEditor*>(widget(i))) result.append(e);
  return result;
}

ListenerEditor* ListenerLayout::find_pane(const QString& name) const {
  for (ListenerEditor* e : panes())
    if (e->editor_language_name().compare(name, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

// Does not check for an existing pane of that name, so call find_pane first; the new pane is not
// made current here.
ListenerEditor* ListenerLayout::add_pane(const QString& name) {
  auto* editor = new ListenerEditor(backend_, name, this);
  editor->set_history_file(history_file_.get());
  connect(editor, &ListenerEditor::focus_changed, this, &ListenerLayout::focus_changed);
  connect(editor, &ListenerEditor::current_symbol, this, &ListenerLayout::current_symbol);
  connect(editor, &ListenerEditor::evaluated, this, &ListenerLayout::evaluated);
  insertWidget(0, editor);
  return editor;
}

ListenerEditor* ListenerLayout::set_language_name(const QString& name) {
  const QString language = name.isEmpty() ? QString::fromStdString(backend_.course_language_name()) : name;
  ListenerEditor* editor = find_pane(language);
  if (!editor) editor = add_pane(language);
  setCurrentWidget(editor);
  return editor;
}

void ListenerLayout::reinit() {
  while (count() > 0) {
    QWidget* w = widget(0);
    // removeWidget does not delete the widget, and deleteLater puts that off until control is back
    // in the event loop.
    removeWidget(w);
    w->deleteLater();
  }
  set_language_name(QString());
}

}  // namespace ide
