#pragma once
// LISTENER-LAYOUT: one listener per language name, the one of the file being edited visible.
#include <QStackedWidget>
#include <QString>
#include <memory>

#include "model/listener_backend.h"
#include "ide/themed_pane.h"

namespace ide {

class ListenerEditor;
class ListenerHistoryFile;

class ListenerLayout : public QStackedWidget {
  Q_OBJECT

 public:
  explicit ListenerLayout(model::ListenerBackend& backend, QWidget* parent = nullptr);
  ~ListenerLayout() override;

  // The visible listener.
  ListenerEditor* listener() const;
  // LISTENER-LAYOUT-SET-LANGUAGE-NAME: show the listener of the language (created on first use);
  // an empty name means the course's own language.
  ListenerEditor* set_language_name(const QString& name);
  // LISTENER-LAYOUT-REINIT: drop every listener and make one for the course's language.
  void reinit();
  // LL-FIND-PANE (case-insensitive) and LL-ADD-PANE.
  ListenerEditor* find_pane(const QString& name) const;
  ListenerEditor* add_pane(const QString& name);
  QList<ListenerEditor*> panes() const;

 Q_SIGNALS:
  // FOCUS-CALLBACK: one of the listeners gained or lost the keyboard focus.
  void focus_changed(ide::ListenerEditor* editor, bool gained);
  // The listeners' CURRENT-SYMBOL-CALLBACK, and the end of each of their evaluations.
  void current_symbol(ide::ListenerEditor* editor, const QString& symbol, bool operatorp);
  void evaluated(ide::ListenerEditor* editor);

 private:
  model::ListenerBackend& backend_;
  std::unique_ptr<ListenerHistoryFile> history_file_;  // shared by the listeners, kept across runs
};

}  // namespace ide
