#pragma once
// Helpers for driving a listener as a person does: typing, Return, and reading text and colours.
#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QTextCursor>
#include <optional>
#include <ostream>

#include "ide/colors.h"
#include "ide/listener_editor.h"

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ide_testing {

inline void type(ide::ListenerEditor& l, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClick(&l, ch.toLatin1());
    } else {  // QTest knows key codes for ASCII only; a typed letter is its text
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&l, &press);
    }
  }
}
inline void enter(ide::ListenerEditor& l) { QTest::keyClick(&l, Qt::Key_Return); }
inline void type_and_enter(ide::ListenerEditor& l, const QString& text) {
  type(l, text);
  enter(l);
}

// The colour the text at `position` was given, or nothing when it carries none of its own (the
// theme's text colour).
inline std::optional<QColor> color_at(const ide::ListenerEditor& l, int position) {
  QTextCursor c(l.document());
  c.setPosition(position + 1);
  const QTextCharFormat f = c.charFormat();
  if (!f.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
  return f.foreground().color();
}

// The colour of the first occurrence of `needle` (every character of it must share one colour).
inline std::optional<QColor> color_of(const ide::ListenerEditor& l, const QString& needle) {
  const int at = l.toPlainText().indexOf(needle);
  if (at < 0) return QColor();  // invalid: not found
  std::optional<QColor> first = color_at(l, at);
  for (int i = 1; i < needle.size(); ++i)
    if (color_at(l, at + i) != first) return QColor();
  return first;
}

// A chosen colour as the listener shows it: made readable (4.5 : 1) on the listener's background.
inline std::optional<QColor> shown_color(const ide::ListenerEditor& l, const std::optional<QColor>& chosen) {
  if (!chosen) return std::nullopt;
  return ide::readable_on(*chosen, l.palette().color(QPalette::Base));
}

inline QString protected_text(const ide::ListenerEditor& l) { return l.toPlainText().left(l.read_only_point()); }

}  // namespace ide_testing
