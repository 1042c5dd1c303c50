#pragma once
// A key chord (Ctrl, Alt or Meta held) is a command, never typing: Alt+F opens the File menu and
// must not put an "f" into a student's file. The editors hand their base class the chord without
// its text, so bound commands (Ctrl+Z, Alt+Shift+arrows...) still work and nothing is inserted.
#include <QKeyEvent>

namespace ide {

// True when the event holds a chord modifier and carries text that a text pane would insert.
inline bool chord_with_text_p(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
#ifdef Q_OS_WIN
  // AltGr arrives as Ctrl+Alt there, and it types the Czech keyboard's @, {, [ ...
  if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) return false;
#endif
  if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  const QString text = event->text();
  return !text.isEmpty() && text.front().isPrint();
}

// The same key press without its text: what a text pane gets for a chord.
inline QKeyEvent without_text(const QKeyEvent* event) {
  return QKeyEvent(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
}

}  // namespace ide
