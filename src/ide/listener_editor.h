#pragma once
// The listener: the student types an expression after the prompt and Return evaluates it once it is
// complete. Everything before the current input is read-only; output from elsewhere goes above the
// prompt line, so half-typed input stays as it was.
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <deque>
#include <stdexcept>
#include <string>

#include "model/evaluation.h"
#include "model/listener_backend.h"
#include "ide/themed_pane.h"

namespace ide {

class ListenerHistoryFile;

// Stepping the input history beyond its ends.
class ListenerHistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ListenerEditor : public QPlainTextEdit, public ThemedPane {
  Q_OBJECT

 public:
  ListenerEditor(model::ListenerBackend& backend, QString language_name, QWidget* parent = nullptr);

  const QString& editor_language_name() const { return language_name_; }
  int read_only_point() const { return read_only_point_; }
  bool first_line_p() const { return first_line_p_; }

  // IDE-LISTENER-TEXT-BEFORE-PROMPT and IDE-LISTENER-PROMPT.
  QString text_before_prompt() const;
  QString prompt() const;

  // WRITE-TO-LISTENER on the listener itself: at the end of the buffer, each text and a newline.
  void write_to_listener(const model::OutputItem& item);
  // LISTENER-WRITE-BEFORE-PROMPT: one text above the prompt line; the input and the user's cursor
  // and selection stay where they were.
  void write_before_prompt(const QString& text, model::OutputKind kind);

  // The current input, trimmed (IDE-LISTENER-PROMPT-TEXT); clearing and replacing it.
  QString prompt_text() const;
  void clear_input();
  void set_prompt_text(const QString& text);

  // Input history; the steps throw ListenerHistoryError "There is no past. " / "There is no future. ".
  void add_to_history(const QString& text);
  void history_back();
  void history_forth();
  bool history_back_p() const { return !past_.empty(); }
  bool history_forth_p() const { return !future_.empty(); }
  const std::deque<QString>& history() const { return history_; }
  // The file that keeps the inputs across runs: its inputs become this listener's history, and
  // every new input is written to it. Without one the history lasts as long as the listener.
  void set_history_file(ListenerHistoryFile* file);

  // HANDLE-ENTER: evaluate the input when it is a complete expression.
  void handle_eval_current_expression();
  bool evaluating_p() const { return evaluating_; }

  // NEEDS-READONLY-P: the cursor or the other end of the selection lies before the input, or (for a
  // backspace) both are exactly at its start.
  bool needs_readonly_p(bool backspace) const;

  // IDE-LISTENER-ENABLE / IDE-LISTENER-DISABLE.
  void enable();
  void disable();

  // The face colours from the listener preferences (INIT-FACES); later writes use them.
  void init_faces();
  QTextCharFormat face(model::OutputKind kind) const;

  // The most lines of output kept: beyond it the oldest lines go, and a note in the first line
  // says how many went. The input and the prompt are never trimmed.
  int maximum_lines() const { return maximum_lines_; }
  void set_maximum_lines(int lines);
  long long trimmed_lines() const { return trimmed_lines_; }

  void update_theme_colors(const ThemeColors& colors) override;

 Q_SIGNALS:
  void focus_changed(ide::ListenerEditor* editor, bool gained);
  // The operator being typed (after a blank), and the end of an evaluation.
  void current_symbol(ide::ListenerEditor* editor, const QString& symbol, bool operatorp);
  void evaluated(ide::ListenerEditor* editor);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A double click selects a whole symbol.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void check_readonly();
  void new_input();
  int end_position() const;
  QString raw_input() const;
  // Indents the cursor's line of the input as Lisp (Tab, and Return inside an unfinished input).
  void indent_line();
  void insert_program_text(QTextCursor& cursor, const QString& text, model::OutputKind kind);
  void forget_undo();
  // Removes the oldest lines once there are clearly more than the maximum (so the cost of a cut
  // is shared by many lines) and updates the note.
  void trim_output();
  void scroll_to_end();
  // The cursor to the end of the buffer and the view after it.
  void follow_output();
  // Deletes from the cursor back to `target` (a word or line start), never before the input.
  void delete_back_to(int target);
  // A key that types text (letters, digits, blanks) rather than a command.
  static bool typed_text_p(const QKeyEvent* event);
  // The cursor to the end of the input, where typing and line breaks go.
  void move_to_input_end();
  bool drop_allowed_at(const QPoint& pos) const;

  model::ListenerBackend& backend_;
  QString language_name_;
  int read_only_point_ = 0;
  bool first_line_p_ = true;
  bool evaluating_ = false;
  bool disabled_ = false;
  ListenerHistoryFile* history_file_ = nullptr;
  std::deque<QString> history_;  // most recent first
  std::deque<QString> past_;
  std::deque<QString> future_;
  QTextCharFormat print_face_, warning_face_, error_face_, echo_face_;
  int maximum_lines_;
  long long trimmed_lines_ = 0;
};

}  // namespace ide
