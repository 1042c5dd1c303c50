#include "ide/listener_editor.h"

#include <QMouseEvent>
#include <QTextBlock>

#include "ide/lisp_indentation.h"
#include "ide/listener_history_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "ide/colors.h"
#include "ide/ide_preferences.h"

namespace ide {
namespace {
constexpr qint64 kEventLoopTurnMs = 30;
}

ListenerEditor::ListenerEditor(model::ListenerBackend& backend, QString language_name, QWidget* parent)
    : QPlainTextEdit(parent),
      backend_(backend),
      language_name_(std::move(language_name)),
      maximum_lines_(preference::listener_maximum_lines()) {
  setObjectName("listener");
  setAccessibleName("Listener");
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // At spaces only: breaking a long unbroken line anywhere costs Qt time quadratic in its length.
  setWordWrapMode(QTextOption::WordWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFont(preference::editor_font_desc());
  viewport()->setCursor(Qt::IBeamCursor);
  init_faces();
  // The prompt, then the read-only point just after it.
  QTextCursor c(document());
  insert_program_text(c, prompt(), model::OutputKind::Normal);
  read_only_point_ = end_position();
  setTextCursor(c);
  forget_undo();
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ListenerEditor::check_readonly);
  connect(this, &QPlainTextEdit::selectionChanged, this, &ListenerEditor::check_readonly);
  check_readonly();
}

QString ListenerEditor::text_before_prompt() const {
  return backend_.course_language_p(language_name_.toStdString()) ? QString() : language_name_ + " ";
}

QString ListenerEditor::prompt() const { return text_before_prompt() + "> "; }

void ListenerEditor::init_faces() {
  print_face_ = QTextCharFormat();
  print_face_.setForeground(preference::listener_print_color());
  warning_face_ = QTextCharFormat();
  warning_face_.setForeground(preference::listener_warning_color());
  error_face_ = QTextCharFormat();
  error_face_.setForeground(preference::listener_error_color());
  echo_face_ = QTextCharFormat();
  echo_face_.setForeground(dimmed_text(palette().color(QPalette::Text), palette().color(QPalette::Base)));
}

QTextCharFormat ListenerEditor::face(model::OutputKind kind) const {
  switch (kind) {
    case model::OutputKind::Print: return print_face_;
    case model::OutputKind::Warning: return warning_face_;
    case model::OutputKind::Error: return error_face_;
    case model::OutputKind::Echo: return echo_face_;
    case model::OutputKind::Normal: break;
  }
  return QTextCharFormat();  // no colour of its own: the theme's text colour
}

int ListenerEditor::end_position() const { return document()->characterCount() - 1; }

void ListenerEditor::insert_program_text(QTextCursor& cursor, const QString& text, model::OutputKind kind) {
  cursor.insertText(text, face(kind));
}

// Undo must never reach text the program wrote (nor, by its stored positions, the input after
// something was written above it), so the undo history starts afresh after every write.
void ListenerEditor::forget_undo() {
  document()->setUndoRedoEnabled(false);
  document()->setUndoRedoEnabled(true);
}

void ListenerEditor::set_maximum_lines(int lines) {
  maximum_lines_ = std::max(lines, preference::kListenerMinimumLines);
  trim_output();
}

void ListenerEditor::trim_output() {
  QTextDocument* doc = document();
  const int note_blocks = trimmed_lines_ > 0 ? 1 : 0;
  if (doc->blockCount() - note_blocks <= maximum_lines_ + maximum_lines_ / 10) return;
  // Whole lines go. Outside an evaluation the prompt's line and the input after it stay; during
  // one, the echoed input may go too (it was read when Return was pressed).
  int cut_end_block = doc->blockCount() - maximum_lines_;
  if (!evaluating_) cut_end_block = std::min(cut_end_block, doc->findBlock(read_only_point_).blockNumber());
  if (cut_end_block <= note_blocks) return;
  const int cut_end = doc->findBlockByNumber(cut_end_block).position();
  const int length_before = doc->characterCount();
  const bool read_only_point_kept = read_only_point_ >= cut_end;
  // Without undo the document also drops the removed text from its buffer, which it otherwise
  // keeps for undo whatever the view shows.
  doc->setUndoRedoEnabled(false);
  QTextCursor c(doc);
  c.beginEditBlock();
  c.setPosition(doc->findBlockByNumber(note_blocks).position());
  c.setPosition(cut_end, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  trimmed_lines_ += cut_end_block - note_blocks;
  c.setPosition(0);
  if (note_blocks) c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  const QString note = QStringLiteral(";; %1 earlier lines were removed: the listener keeps the last %2 lines.")
                           .arg(trimmed_lines_)
                           .arg(maximum_lines_);
  c.insertText(note_blocks ? note : note + "\n", face(model::OutputKind::Warning));
  c.endEditBlock();
  read_only_point_ = read_only_point_kept ? read_only_point_ + doc->characterCount() - length_before
                                          : doc->firstBlock().next().position();
  doc->setUndoRedoEnabled(true);
}

void ListenerEditor::scroll_to_end() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void ListenerEditor::write_to_listener(const model::OutputItem& item) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  // The lines of one write go in as one insertion (the document's cost is per insertion, and a
  // program that prints fast writes thousands of lines at a time); the last line break is plain.
  QString joined;
  for (const std::string& text : item.texts) {
    if (&text != &item.texts.front()) joined += '\n';
    joined += QString::fromStdString(text);
  }
  if (!item.texts.empty()) {
    insert_program_text(c, joined, item.kind);
    insert_program_text(c, "\n", model::OutputKind::Normal);
  }
  forget_undo();
  trim_output();
  // While an evaluation writes, the view follows once per event-loop turn, not once per line.
  if (evaluating_) return;
  setTextCursor(c);
  ensureCursorVisible();
}

void ListenerEditor::follow_output() {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
  ensureCursorVisible();
}

void ListenerEditor::write_before_prompt(const QString& text, model::OutputKind kind) {
  // One edit block, so the view updates once; the user's cursor is a separate QTextCursor that the
  // document moves along with the text after the insertion point.
  QTextCursor c(document());
  c.setPosition(read_only_point_);
  c.movePosition(QTextCursor::StartOfBlock);
  if (!first_line_p_) c.movePosition(QTextCursor::PreviousCharacter);
  const int start = c.position();
  c.beginEditBlock();
  insert_program_text(c, text, kind);
  insert_program_text(c, first_line_p_ ? "\n\n" : "\n", kind);
  c.endEditBlock();
  read_only_point_ += c.position() - start;
  first_line_p_ = false;
  forget_undo();
  trim_output();
  check_readonly();
  scroll_to_end();
}

QString ListenerEditor::raw_input() const {
  QTextCursor c(document());
  c.setPosition(read_only_point_);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  return c.selection().toPlainText();
}

QString ListenerEditor::prompt_text() const { return raw_input().trimmed(); }

void ListenerEditor::clear_input() {
  QTextCursor c(document());
  c.setPosition(read_only_point_);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void ListenerEditor::set_prompt_text(const QString& text) {
  clear_input();
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  insert_program_text(c, text, model::OutputKind::Normal);
  setTextCursor(c);
  forget_undo();
  ensureCursorVisible();
}

void ListenerEditor::set_history_file(ListenerHistoryFile* file) {
  history_file_ = file;
  if (!file) return;
  history_.assign(file->entries().begin(), file->entries().end());
  past_ = history_;
  future_.clear();
}

void ListenerEditor::add_to_history(const QString& text) {
  if (history_file_) history_file_->add(text);
  history_.push_front(text);
  past_ = history_;
  future_.clear();
}

void ListenerEditor::history_back() {
  if (past_.empty()) throw ListenerHistoryError("There is no past. ");
  future_.push_front(prompt_text());
  QString text = past_.front();
  past_.pop_front();
  set_prompt_text(text);
}

void ListenerEditor::history_forth() {
  if (future_.empty()) throw ListenerHistoryError("There is no future. ");
  past_.push_front(prompt_text());
  QString text = future_.front();
  future_.pop_front();
  set_prompt_text(text);
}

void ListenerEditor::new_input() {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  insert_program_text(c, "\n" + prompt(), model::OutputKind::Normal);
  read_only_point_ = end_position();
  first_line_p_ = false;
  setTextCursor(c);
  forget_undo();
  ensureCursorVisible();
}

void ListenerEditor::handle_eval_current_expression() {
  if (evaluating_) return;
  const QString input = raw_input();
  const std::string text = input.toStdString();
  const std::string language = language_name_.toStdString();
  if (!backend_.input_complete_p(text, language)) return;  // keep typing on the next line
  QPointer<ListenerEditor> self(this);
  evaluating_ = true;
  check_readonly();
  // Output that keeps arriving must not freeze the window: at least every kEventLoopTurnMs the
  // event loop gets a turn to repaint (it takes no input meanwhile; the listener is read-only).
  QElapsedTimer since_turn;
  since_turn.start();
  model::EvalOutcome outcome = backend_.evaluate(text, language, [self, &since_turn](const model::OutputItem& item) {
    if (!self) return;
    self->write_to_listener(item);
    if (since_turn.elapsed() >= kEventLoopTurnMs) {
      self->follow_output();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      since_turn.restart();
    }
  });
  if (!self) return;  // the window went away while the evaluation ran
  evaluating_ = false;
  follow_output();
  switch (outcome) {
    case model::EvalOutcome::Incomplete:
      check_readonly();
      return;
    case model::EvalOutcome::Aborted:
      if (!backend_.prints_aborted_p()) write_to_listener(model::OutputItem{model::OutputKind::Error, {"Aborted."}});
      break;
    case model::EvalOutcome::Completed:
    case model::EvalOutcome::Failed:
      break;
  }
  add_to_history(input.trimmed());
  new_input();
  check_readonly();
  Q_EMIT evaluated(this);
}

bool ListenerEditor::needs_readonly_p(bool backspace) const {
  const QTextCursor c = textCursor();
  const int point = c.position();
  const int other = c.hasSelection() ? c.anchor() : point;
  if (point < read_only_point_ || other < read_only_point_) return true;
  return backspace && point == read_only_point_ && other == read_only_point_;
}

void ListenerEditor::check_readonly() {
  const bool read_only = disabled_ || evaluating_ || needs_readonly_p(false);
  const Qt::TextInteractionFlags flags =
      read_only ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::TextEditorInteraction;
  if (textInteractionFlags() != flags) {
    setTextInteractionFlags(flags);
    viewport()->setCursor(Qt::IBeamCursor);
  }
}

void ListenerEditor::enable() {
  disabled_ = false;
  check_readonly();
}

void ListenerEditor::disable() {
  disabled_ = true;
  check_readonly();
}

void ListenerEditor::delete_back_to(int target) {
  QTextCursor c = textCursor();
  if (c.hasSelection()) {
    c.removeSelectedText();
    return;
  }
  target = std::max(target, read_only_point_);
  if (target >= c.position()) return;
  c.setPosition(target, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void ListenerEditor::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    if (evaluating_ || disabled_) return;
    // The line break always goes to the end of the input, wherever the cursor was.
    move_to_input_end();
    QTextCursor c = textCursor();
    c.insertText("\n", QTextCharFormat());
    setTextCursor(c);
    const int input_start = read_only_point_;
    handle_eval_current_expression();
    if (!evaluating_ && read_only_point_ == input_start) indent_line();  // the input goes on
    return;
  }
  if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
    if (!evaluating_ && !disabled_ && !needs_readonly_p(false)) indent_line();
    return;
  }
  if (mods == Qt::ControlModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // "Previous Expression" / "Next Expression"; silent at the ends, as the disabled menu items are.
    if (!evaluating_ && !disabled_) {
      if (key == Qt::Key_Up && history_back_p()) history_back();
      if (key == Qt::Key_Down && history_forth_p()) history_forth();
    }
    return;
  }
  if (typed_text_p(event) && !evaluating_ && !disabled_ && needs_readonly_p(false)) {
    // Typing in the output before the input goes on at the end of the input, as in a terminal.
    move_to_input_end();
  }
  const bool word_backspace = key == Qt::Key_Backspace && (mods & (Qt::ControlModifier | Qt::AltModifier));
  if ((key == Qt::Key_Backspace && !word_backspace) || event == QKeySequence::Backspace) {
    if (needs_readonly_p(true)) return;  // nothing before the input is deleted
  }
  if (!(textInteractionFlags() & Qt::TextEditable)) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // Deletions that reach backwards by words or lines stop at the start of the input.
  if (word_backspace || event == QKeySequence::DeleteStartOfWord) {
    QTextCursor probe = textCursor();
    probe.movePosition(QTextCursor::PreviousWord);
    delete_back_to(probe.position());
    return;
  }
  if (event == QKeySequence::DeleteCompleteLine) {
    QTextCursor c = textCursor();
    c.clearSelection();
    c.movePosition(QTextCursor::StartOfBlock);
    const int start = std::max(c.position(), read_only_point_);
    c.setPosition(start);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
  if (key == Qt::Key_Space && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    // The operator being typed, for the helper line and the language-elements panel.
    QTextCursor c = textCursor();
    const int from = std::min(read_only_point_, c.position());
    const QString before = toPlainText().mid(from, c.position() - from);
    if (std::optional<std::string> op = backend_.nearest_operator(before.toStdString(), language_name_.toStdString()))
      Q_EMIT current_symbol(this, QString::fromStdString(*op), true);
  }
}

void ListenerEditor::indent_line() {
  QTextCursor c = textCursor();
  QTextBlock block = c.block();
  const int line_start = std::max(block.position(), read_only_point_);
  // From the start of the prompt's line: the prompt's columns count on the input's first line.
  const int from = document()->findBlock(read_only_point_).position();
  const QString before = toPlainText().mid(from, line_start - from);
  const int column = lisp_indent_column(before, course_indent_rules()) - (line_start - block.position());
  const QString line = block.text().mid(line_start - block.position());
  int blanks = 0;
  while (blanks < line.size() && line[blanks] == ' ') ++blanks;
  const int after = std::max(0, c.position() - line_start - blanks);
  QTextCursor edit(document());
  edit.setPosition(line_start);
  edit.setPosition(line_start + blanks, QTextCursor::KeepAnchor);
  edit.insertText(QString(std::max(0, column), ' '), QTextCharFormat());
  c.setPosition(line_start + std::max(0, column) + after);
  setTextCursor(c);
}

void ListenerEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const int p = cursorForPosition(event->position().toPoint()).position();
  const QString all = toPlainText();
  int start = p, end = p;
  while (start > 0 && lisp_symbol_char_p(all[start - 1])) --start;
  while (end < all.size() && lisp_symbol_char_p(all[end])) ++end;
  if (end == start) return;
  QTextCursor c = textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  setTextCursor(c);
}

bool ListenerEditor::typed_text_p(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::GroupSwitchModifier);
  if (mods != Qt::NoModifier || event->text().isEmpty()) return false;
  for (const QChar ch : event->text())
    if (!ch.isPrint()) return false;
  return true;
}

void ListenerEditor::move_to_input_end() {
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
  check_readonly();
}

void ListenerEditor::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && event->replacementStart() == 0 && !evaluating_ && !disabled_ &&
      needs_readonly_p(false))
    move_to_input_end();  // letters composed by an input method go to the input too
  const int point = textCursor().position();
  const bool reaches_back = event->replacementStart() < 0 && point + event->replacementStart() < read_only_point_;
  if (!(textInteractionFlags() & Qt::TextEditable) || reaches_back) {
    event->ignore();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

bool ListenerEditor::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasText() && !evaluating_ && !disabled_;
}

void ListenerEditor::insertFromMimeData(const QMimeData* source) {
  // Paste, drop and middle-click all come here with the cursor where the text would go.
  if (evaluating_ || disabled_ || needs_readonly_p(false) || !source->hasText()) return;
  textCursor().insertText(source->text(), QTextCharFormat());
  ensureCursorVisible();
}

bool ListenerEditor::drop_allowed_at(const QPoint& pos) const {
  return !evaluating_ && !disabled_ && cursorForPosition(pos).position() >= read_only_point_;
}

void ListenerEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (!drop_allowed_at(event->position().toPoint())) {
    event->ignore();
    return;
  }
  QPlainTextEdit::dragMoveEvent(event);
}

void ListenerEditor::dropEvent(QDropEvent* event) {
  if (!drop_allowed_at(event->position().toPoint())) {
    event->ignore();
    return;
  }
  QPlainTextEdit::dropEvent(event);
}

void ListenerEditor::mouseReleaseEvent(QMouseEvent* event) {
  // No middle-click paste, as in the code editors.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QPlainTextEdit::mouseReleaseEvent(event);
}

void ListenerEditor::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  Q_EMIT focus_changed(this, true);
}

void ListenerEditor::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  Q_EMIT focus_changed(this, false);
}

void ListenerEditor::update_theme_colors(const ThemeColors& colors) {
  QPalette p = palette();
  p.setColor(QPalette::Base, colors.background);
  p.setColor(QPalette::Text, colors.foreground);
  setPalette(p);
}

}  // namespace ide
