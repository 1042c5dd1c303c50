#pragma once
// SIMPLE-CODE-EDITOR: the editor of one course file, on QScintilla: the view of a CourseDocument,
// which holds the file, its metadata, the automatic save, the new-name save after a change on
// disk, reloading and the read-only reasons. The editor shows the text without the metadata line,
// with line numbers and the taught language's colouring, saves before evaluation and on closing,
// evaluates the expression at the cursor or the whole file through the backend, tracks the
// definition intervals of the file's language elements through edits, and reports the symbol at
// the cursor and the selection.
#include "ide/qsci.h"

#include <QTimer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ide/course_document.h"
#include "model/course_files.h"
#include "model/evaluation.h"
#include "model/listener_backend.h"
#include "ide/themed_pane.h"

namespace ide {

class LispLexer;

class CodeEditor : public QsciScintilla, public ThemedPane, private DocumentView {
  Q_OBJECT

 public:
  CodeEditor(model::ListenerBackend& backend, QWidget* parent = nullptr);
  ~CodeEditor() override;

  // The document this editor shows; the calls below are its own, for the editor's users.
  CourseDocument& document() { return document_; }
  const CourseDocument& document() const { return document_; }

  const QString& file() const { return document_.file(); }
  void set_file(const QString& path);
  const model::FileMetadata& metadata() const { return document_.metadata(); }
  void set_metadata(const model::FileMetadata& metadata) { document_.set_metadata(metadata); }
  bool changed_p() const { return document_.changed_p(); }
  bool save_timer_active_p() const { return document_.save_timer_active_p(); }
  int save_interval_ms() const { return document_.save_interval_ms(); }
  int save_timer_remaining_ms() const { return document_.save_timer_remaining_ms(); }
  void set_save_interval_ms(int ms) { document_.set_save_interval_ms(ms); }
  bool save() { return document_.save(); }
  bool save_failed_p() const { return document_.save_failed_p(); }
  model::ReadOnlyReason read_only_reason() const { return document_.read_only_reason(); }
  model::CannotCompileReason cannot_compile_reason() const { return document_.cannot_compile_reason(); }
  std::string language_name() const { return document_.language_name(); }
  bool cannot_analyze_syntax_p() const { return document_.cannot_analyze_syntax_p(); }
  void set_name_taken(std::function<bool(const QString&)> taken) { document_.set_name_taken(std::move(taken)); }

  // Where this editor's evaluation output goes (LISTENER-WRITE-CALLBACK).
  void set_listener_write(model::OutputSink sink) { listener_write_ = std::move(sink); }

  // The Evaluate commands (HANDLE-EVAL-CURRENT-EXPRESSION, HANDLE-EVAL-BUFFER).
  model::EvalOutcome handle_eval_current_expression();
  model::EvalOutcome handle_eval_buffer();
  // The expression whose evaluation failed, marked in the error face until the next edit (its
  // character interval); an expression that could not be read is marked from its start to the
  // end of that line.
  std::optional<model::Interval> error_mark() const { return error_mark_; }
  // The open parentheses of the text that no closing one matches, as character offsets; the
  // editor marks them in the error face a moment after the text changes.
  std::vector<int> unclosed_parentheses() const;
  void clear_error_mark();

  // Definition locations: attach (from the backend's offsets), detach (back to offsets, told to
  // the backend), the tracked interval of an element in character offsets, and FIND-SOURCE.
  void attach_le_locations();
  void detach_le_locations();
  std::optional<model::Interval> tracked_interval(const std::string& element) const;
  bool find_source(const std::string& element);
  // Loads the file again when another program changed it since it was loaded or saved and the
  // editor has no unsaved change (the cursor and the first visible line stay); true when it did.
  bool reload_if_changed_on_disk();
  // CODE-EDITOR-CLOSING: save if changed, then detach.
  void closing();

  // Character (code point) offsets and Scintilla byte positions.
  int char_offset(int byte_position) const;
  int byte_position(int char_offset) const;
  int cursor_offset() const;
  void set_cursor_offset(int offset);
  std::string text_utf8() const;

  // The selection as last seen (CODE-EDITOR-SELECTED-TEXT, -SELECTED-SYMBOL-P) and the symbol.
  const QString& seen_selected_text() const { return selected_text_; }
  bool selected_symbol_p() const { return selected_symbol_p_; }
  std::optional<std::string> selected_symbol() const;

  // The unfocused-selection overlay (CODE-EDITOR-ENSURE-REGION-OVERLAY, -SET-REGION-FACE).
  void ensure_region_overlay();
  void set_region_face(bool focused);
  std::optional<std::pair<int, int>> region_overlay() const;  // byte range, when there is one
  QColor region_overlay_color() const { return overlay_color_; }

  LispLexer* lexer_() const { return lexer_ptr_; }
  void set_editor_font(const QFont& font);
  void update_theme_colors(const ThemeColors& colors) override;
  // The line number margin: its width and the style of the current line's number.
  static constexpr int kCurrentLineNumberStyle = 40;
  static constexpr int kLineNumberStyle = 41;
  int line_number_gap() const { return gap_; }
  int current_line_number_line() const { return current_number_line_; }

 Q_SIGNALS:
  // CURRENT-SYMBOL-CALLBACK, EDIT-CALLBACK, SELECTION-CHANGE-CALLBACK, the focus callback and the
  // file-renamed callback.
  void current_symbol(ide::CodeEditor* editor, const QString& symbol, bool operatorp);
  void edited(ide::CodeEditor* editor);
  void selection_text_changed(ide::CodeEditor* editor);
  void focus_changed(ide::CodeEditor* editor, bool gained);
  void file_renamed(ide::CodeEditor* editor, const QString& file);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A double click selects a whole symbol (`list-sum`, not `list`).
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Tracked {
    std::string element;
    model::Interval attached_from;  // the backend's offsets when attached
    int start = 0;           // byte positions, moved with the edits
    int end = 0;
  };
  // DocumentView
  std::string document_text() const override { return text_utf8(); }
  void show_loaded_text(const std::string& text) override;
  void on_modified(int position, int type, int length);
  void after_input(bool blank, bool selection_ended);
  void note_selection();
  void update_line_numbers();
  void update_margin_width();
  void apply_margin_styles();
  void write_output(const model::OutputItem& item);
  void mark_failure(model::EvalOutcome outcome);
  void mark_span(int start, int end);  // byte positions, in the error face until the next edit
  void mark_unclosed_parentheses();
  // A dimmed line in the listener with what Evaluate Expression is about to evaluate.
  void echo_expression_at(const std::string& text, int position);
  bool run_before_evaluation();  // false when the save failed
  std::string text_before_cursor_on_line() const;
  // Indents the cursor's line as Lisp (Tab, and after Return).
  void indent_line();

  model::ListenerBackend& backend_;
  CourseDocument document_;
  LispLexer* lexer_ptr_ = nullptr;
  model::OutputSink listener_write_;
  std::vector<Tracked> tracked_;
  QString selected_text_;
  bool selected_symbol_p_ = false;
  bool has_overlay_ = false;
  std::optional<model::Interval> error_mark_;
  std::vector<int> unclosed_;  // byte positions of the marked unclosed parentheses
  QTimer unclosed_timer_;
  QColor overlay_color_;
  ThemeColors colors_;
  QFont font_;
  int gap_ = 8;
  int current_number_line_ = -1;
  int margin_digits_ = 0;
};

}  // namespace ide
