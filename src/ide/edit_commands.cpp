/*
 * Reports what a text widget can do at the moment and runs the Edit menu's commands on it. Both
 * entry points try the same three widget classes in the same order, so a widget that gets a state
 * from one is also reached by the other. A widget of another class, or a null pointer, gives no
 * state and is left alone.
 */
#include "ide/edit_commands.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "ide/qsci.h"

namespace ide {

std::optional<CommandContext::TextPane> text_pane_state(const QWidget* w) {
  if (auto* sci = qobject_cast<const QsciScintilla*>(w)) {
    // Paste is offered on a writable code editor or line edit whatever the clipboard holds; the
    // QPlainTextEdit branch asks canPaste(), which looks at the clipboard too.
    return CommandContext::TextPane{.selection = sci->hasSelectedText(), .read_only = sci->isReadOnly(),
                                    .empty = sci->length() == 0, .undo_available = sci->isUndoAvailable(),
                                    .paste_possible = !sci->isReadOnly()};
  }
  if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) {
    return CommandContext::TextPane{.selection = text->textCursor().hasSelection(), .read_only = text->isReadOnly(),
                                    .empty = text->document()->isEmpty(),
                                    .undo_available = text->document()->isUndoAvailable(),
                                    .paste_possible = text->canPaste()};
  }
  if (auto* line = qobject_cast<const QLineEdit*>(w)) {
    return CommandContext::TextPane{.selection = line->hasSelectedText(), .read_only = line->isReadOnly(),
                                    .empty = line->text().isEmpty(),
                                    .undo_available = line->isUndoAvailable(),
                                    .paste_possible = !line->isReadOnly()};
  }
  return std::nullopt;
}

namespace {
// A template because the three classes share these method names without a common base class that
// declares them.
template <typename Pane>
void run_on(Pane* pane, CommandId command) {
  switch (command) {
    case CommandId::Cut: pane->cut(); break;
    case CommandId::Copy: pane->copy(); break;
    case CommandId::Paste: pane->paste(); break;
    case CommandId::SelectAll: pane->selectAll(); break;
    case CommandId::Undo: pane->undo(); break;
    default: break;
  }
}
}  // namespace

void text_pane_run(QWidget* w, CommandId command) {
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) run_on(sci, command);
  else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) run_on(text, command);
  else if (auto* line = qobject_cast<QLineEdit*>(w)) run_on(line, command);
}

}  // namespace ide
