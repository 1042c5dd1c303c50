/*
 * A Scintilla widget that shows a CourseDocument's Lisp text, evaluates an expression or the whole
 * file through the backend, and tells the window about selections and symbols by signals.
 * Scintilla counts positions in UTF-8 bytes, the backend's intervals are in characters, and
 * char_offset() and byte_position() convert between them. Edits reach on_modified(), which drops
 * the error mark and moves the tracked definition points; a timer then looks for unclosed
 * parentheses. Definition points are attached after a load or an evaluation and must be stored
 * back while the text they refer to is still in place.
 */
#include "ide/code_editor.h"

#include "model/language/interval_scanner.h"
#include "model/language/syntax_scanner.h"

#include "ide/lisp_indentation.h"


#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <system_error>

#include "ide/ide_preferences.h"
#include "ide/lisp_lexer.h"
#include "ide/varnix_interface.h"
#include "shell/preferences_accessors.h"
#include "shell/user_warning.h"

namespace ide {
namespace fs = std::filesystem;

namespace {

constexpr int kOverlayIndicator = 8;  // INDIC_CONTAINER: the first indicator left to the program
constexpr int kErrorIndicator = 9;    // the expression whose evaluation failed
constexpr int kUnclosedIndicator = 10;  // an open parenthesis that nothing closes
constexpr int kUnclosedDelayMs = 250;   // after the last keystroke, so typing is not interrupted
constexpr int kEchoLength = 60;         // characters of an echoed expression's first line

// Scintilla takes colours with red in the lowest byte: red 0xe0, green 0x20, blue 0x10 becomes
// 0x1020e0.
long bgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// No bytes give 0, the same value selected_symbol() uses for a neighbour that does not exist at
// the edge of the text.
char32_t first_code_point(const QByteArray& bytes) {
  const QList<uint> ucs = QString::fromUtf8(bytes).toUcs4();
  return ucs.isEmpty() ? 0 : static_cast<char32_t>(ucs.front());
}

}  // namespace

CodeEditor::CodeEditor(model::ListenerBackend& backend, QWidget* parent)
    : QsciScintilla(parent), backend_(backend), document_(backend) {
  document_.set_view(this);
  setObjectName("code-editor");
  setAccessibleName("Code editor");
  setUtf8(true);
  lexer_ptr_ = new LispLexer(this);
  // The font is read before the theme is applied at the end of the constructor, because
  // update_theme_colors() hands font_ to the lexer.
  font_ = preference::editor_font_desc();
  setLexer(lexer_ptr_);
  setWrapMode(WrapWhitespace);
  setWrapVisualFlags(WrapFlagNone);
  // Lines wrap, so there is nothing to scroll to sideways.
  SendScintilla(SCI_SETHSCROLLBAR, 0L);
  setBraceMatching(SloppyBraceMatch);
  setAutoIndent(true);
  setIndentationsUseTabs(false);
  setTabWidth(2);
  viewport()->setCursor(Qt::IBeamCursor);
  // Margin 0 holds the line numbers as right-justified margin text, so that the current line's
  // number can have a style of its own; the symbol margin is not used.
  setMarginType(0, TextMarginRightJustified);
  setMarginWidth(1, 0);
  setMarginWidth(2, 0);
  // The overlay is opaque but drawn under the text, so it looks like a selection and leaves the
  // characters readable. The two indicators after it are translucent fills with a stronger
  // outline.
  SendScintilla(SCI_INDICSETSTYLE, kOverlayIndicator, static_cast<long>(INDIC_FULLBOX));
  SendScintilla(SCI_INDICSETALPHA, kOverlayIndicator, 255L);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, kOverlayIndicator, 255L);
  SendScintilla(SCI_INDICSETUNDER, kOverlayIndicator, 1L);
  SendScintilla(SCI_INDICSETSTYLE, kErrorIndicator, static_cast<long>(INDIC_STRAIGHTBOX));
  SendScintilla(SCI_INDICSETALPHA, kErrorIndicator, 70L);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, kErrorIndicator, 220L);
  SendScintilla(SCI_INDICSETUNDER, kErrorIndicator, 1L);
  SendScintilla(SCI_INDICSETSTYLE, kUnclosedIndicator, static_cast<long>(INDIC_STRAIGHTBOX));
  SendScintilla(SCI_INDICSETALPHA, kUnclosedIndicator, 110L);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, kUnclosedIndicator, 255L);
  SendScintilla(SCI_INDICSETUNDER, kUnclosedIndicator, 1L);
  unclosed_timer_.setSingleShot(true);
  unclosed_timer_.setInterval(kUnclosedDelayMs);
  connect(&unclosed_timer_, &QTimer::timeout, this, [this] { mark_unclosed_parentheses(); });

  // The window's accelerators win over the editor's own bindings of the same keys.
  const QList<int> window_keys = {
      Qt::CTRL | Qt::Key_L,         Qt::CTRL | Qt::Key_R,          Qt::CTRL | Qt::Key_Q,
      Qt::CTRL | Qt::Key_F,         Qt::CTRL | Qt::Key_G,          Qt::CTRL | Qt::SHIFT | Qt::Key_F,
      Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::ALT | Qt::Key_Left,    Qt::ALT | Qt::Key_Right,
      Qt::CTRL | Qt::Key_1,         Qt::CTRL | Qt::Key_2,          Qt::CTRL | Qt::Key_Return,
      Qt::CTRL | Qt::SHIFT | Qt::Key_Return, Qt::Key_F12,          Qt::CTRL | Qt::Key_Up,
      Qt::CTRL | Qt::Key_Down,      Qt::CTRL | Qt::Key_J,          Qt::CTRL | Qt::ALT | Qt::Key_T,
      Qt::CTRL | Qt::META | Qt::Key_Left, Qt::CTRL | Qt::META | Qt::Key_Right};
  for (QsciCommand* command : standardCommands()->commands()) {
    // Key 0 removes a binding. Primary and alternate key are both tested, because a command can be
    // reached by either one.
    if (window_keys.contains(command->key())) command->setKey(0);
    if (window_keys.contains(command->alternateKey())) command->setAlternateKey(0);
  }

  // Only text changes are notified: a notification for every restyled token or margin text would
  // make colouring a large file take seconds.
  SendScintilla(SCI_SETMODEVENTMASK,
                static_cast<unsigned long>(SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_PERFORMED_USER | SC_PERFORMED_UNDO |
                                           SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO | SC_LASTSTEPINUNDOREDO |
                                           SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE | SC_MULTILINEUNDOREDO |
                                           SC_STARTACTION));

  connect(&document_, &CourseDocument::state_changed, this, [this] { setReadOnly(document_.read_only_p()); });
  connect(&document_, &CourseDocument::edited, this, [this] { Q_EMIT edited(this); });
  connect(&document_, &CourseDocument::saved, this, [this] {
    // This moves Scintilla's save point to the present text, so undoing later edits back to it
    // counts as unmodified again.
    setModified(false);
    recolor();
  });
  connect(&document_, &CourseDocument::file_renamed, this, [this](const QString& file) {
    setAccessibleName("Code editor: " + QFileInfo(file).fileName());
    Q_EMIT file_renamed(this, file);
  });

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int lines_added, int, int, int, int, int) {
            on_modified(position, type, length);
            // The number of digits can change only when lines were added or removed; the count is
            // negative for a deletion.
            if (lines_added != 0) update_margin_width();
          });
  connect(this, &QsciScintilla::textChanged, this, [this] {
    document_.note_change();
    // Starting a running timer restarts it, so a burst of typing leads to one scan, 250 ms after
    // the last change.
    unclosed_timer_.start();
  });
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { update_line_numbers(); });
  connect(this, &QsciScintilla::selectionChanged, this, [this] {
    // The overlay stands in for the selection while the focus is elsewhere. When the focus returns
    // it stays, in the active colour, until the selection changes here.
    if (has_overlay_ && hasFocus()) {
      SendScintilla(SCI_SETINDICATORCURRENT, kOverlayIndicator);
      SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
      has_overlay_ = false;
    }
  });

  // The theme in effect now (a window may show another than the stored one).
  update_theme_colors(VarnixInterface::element_theme_colors(VarnixInterface::application_dark_p() ? Theme::Dark
                                                                                                  : Theme::Light));
  // This comes after the theme, whose colours the margin styles need, and it also sets the text
  // gap and measures the number margin for the first time.
  set_editor_font(font_);
}

CodeEditor::~CodeEditor() {
  // No text is lost: an editor destroyed with unsaved changes saves them, while it still shows them.
  document_.save();
  // document_ is a member and is destroyed after this body, so it is cut off first and cannot
  // signal to, or read from, an editor that is going away.
  document_.disconnect(this);
  document_.set_view(nullptr);
}

// ---- file ----

void CodeEditor::set_file(const QString& path) {
  // A screen reader names the editor by its file, as the file tree and the title do.
  setAccessibleName(path.isEmpty() ? QString("Code editor") : "Code editor: " + QFileInfo(path).fileName());
  document_.set_file(path);
}

void CodeEditor::show_loaded_text(const std::string& text) {
  setReadOnly(false);  // Scintilla refuses to replace a read-only text
  // The old points belong to the text being replaced and are dropped without being stored. A
  // caller that wants to keep them calls detach_le_locations() first, as
  // reload_if_changed_on_disk() does.
  tracked_.clear();
  // The text goes in unwrapped; wrapping then starts from the visible lines, the rest in idle steps.
  // It goes in with its length, so that a NUL byte does not end it.
  setWrapMode(WrapNone);
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_APPENDTEXT, text.size(), text.data());
  // New lines end as the file's lines do.
  const std::size_t lf = text.find('\n');
  // The first line end decides for the whole file. In "a\r\nb" the "\n" is at 2 with "\r" before
  // it, so new lines get Windows ends; a text without "\n", or one that begins with it, gets Unix
  // ends.
  setEolMode(lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? EolWindows : EolUnix);
  setWrapMode(WrapWhitespace);
  // Without this, the first undo would take the loaded text away again.
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  setModified(false);
  update_margin_width();
  // This needs the new text in place, since the backend's character intervals are turned into byte
  // positions by counting in it.
  attach_le_locations();
}

bool CodeEditor::reload_if_changed_on_disk() {
  // Unsaved edits win over the file on disk: with any present, nothing is reloaded and the answer
  // is false.
  if (changed_p() || !document_.changed_on_disk_p()) return false;
  // The cursor is kept as a character offset. If the new text is shorter, byte_position() puts it
  // at the end.
  const int cursor = cursor_offset();
  const int first_line = static_cast<int>(SendScintilla(SCI_GETFIRSTVISIBLELINE));
  // The points must be stored before the reload, because their character offsets are counted in
  // the old text.
  detach_le_locations();
  if (!document_.reload_if_changed_on_disk()) return false;
  set_cursor_offset(cursor);
  SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(first_line));
  return true;
}

void CodeEditor::closing() {
  save();
  detach_le_locations();
}

// ---- evaluation ----

void CodeEditor::write_output(const model::OutputItem& item) {
  // With no listener connected the output is dropped, so evaluation also works in an editor that
  // stands alone.
  if (listener_write_) listener_write_(item);
}

// The course's before-evaluation callback saves every editor; this one saves itself even when
// no window installed it.
bool CodeEditor::run_before_evaluation() { return save(); }

model::EvalOutcome CodeEditor::handle_eval_current_expression() {
  if (cannot_compile_reason() != model::CannotCompileReason::None) return model::EvalOutcome::Failed;
  // One copy of the text serves the check, the echo and the evaluation, so all three see the same
  // characters.
  const std::string text = text_utf8();
  // Inside a top-level form that is never closed, the expression left of the cursor is only a
  // piece of what the student is writing: say so, from where the form starts, and run nothing.
  const long cursor = SendScintilla(SCI_GETCURRENTPOS);
  const std::vector<int> unclosed = language::syntax::unclosed_parentheses(std::string_view(text));
  // Both sides are byte positions. In "(foo) (bar" the open parenthesis is at 6: with the cursor
  // at 5 the test fails and evaluation goes on, with the cursor at 10 nothing is run and the mark
  // reaches from 6 to the end of that line.
  if (!unclosed.empty() && unclosed.front() < cursor) {
    write_output(model::OutputItem{model::OutputKind::Error, {"Error: Incomplete expression. "}});
    clear_error_mark();
    mark_span(unclosed.front(), static_cast<int>(SendScintilla(
                                    SCI_GETLINEENDPOSITION, SendScintilla(SCI_LINEFROMPOSITION, unclosed.front()))));
    return model::EvalOutcome::Failed;
  }
  // The echo is written first, so in the listener it stands above whatever the evaluation prints.
  echo_expression_at(text, cursor_offset());
  // The result is not looked at: the expression is evaluated from `text`, not from the file.
  // handle_eval_buffer() loads the file and therefore stops when saving fails.
  run_before_evaluation();
  const model::OutputSink sink = [this](const model::OutputItem& item) { write_output(item); };
  const model::EvalOutcome outcome = backend_.evaluate_at_position(text, cursor_offset(), language_name(),
                                                            file().toStdString(), metadata().lecture, sink);
  // Some backends report an abort themselves; the test keeps the message from appearing twice.
  if (outcome == model::EvalOutcome::Aborted && !backend_.prints_aborted_p())
    write_output(model::OutputItem{model::OutputKind::Error, {"Aborted."}});
  // The evaluation may have added or moved definitions, so the tracked points are matched with the
  // backend's sites again.
  attach_le_locations();
  mark_failure(outcome);
  return outcome;
}

void CodeEditor::echo_expression_at(const std::string& text, int position) {
  const model::ExpressionAt at = backend_.expression_at(text, position, language_name());
  if (!at.interval) return;  // nothing to evaluate there, or an error the evaluation reports
  // The interval counts characters, so it is cut from the decoded text; in the UTF-8 string an
  // accented letter before it would shift the cut.
  const QString expression = QString::fromStdU32String(
      language::decode_utf8(text).substr(at.interval->first, at.interval->second - at.interval->first));
  // The first line alone is echoed. "(defun f (x)" followed by further lines gives "(defun f (x)
  // …", and a single line of 80 characters gives its first 60 and the same ending.
  QString line = expression.section('\n', 0, 0).trimmed();
  const bool more = line.size() > kEchoLength || expression.trimmed().contains('\n');
  if (line.size() > kEchoLength) line = line.left(kEchoLength).trimmed();
  if (more) line += QString::fromUtf8(" …");
  write_output(model::OutputItem{model::OutputKind::Echo, {line.toStdString()}});
}

// The backend loads the file from disk, so editor and disk must agree first: a newer file is taken
// in if there are no unsaved edits, then the editor is saved. An editor without a file, or one
// that cannot compile, answers Failed without a message.
model::EvalOutcome CodeEditor::handle_eval_buffer() {
  if (cannot_compile_reason() != model::CannotCompileReason::None || file().isEmpty()) return model::EvalOutcome::Failed;
  reload_if_changed_on_disk();  // what is loaded is what the editor shows
  if (!run_before_evaluation()) {
    // Loading the file would run the old text on disk, not the text the student sees.
    write_output(model::OutputItem{model::OutputKind::Error,
                                   {"The file " + QFileInfo(file()).fileName().toStdString() +
                                    " could not be saved, so it is not evaluated. "}});
    return model::EvalOutcome::Failed;
  }
  const model::OutputSink sink = [this](const model::OutputItem& item) { write_output(item); };
  const model::EvalOutcome outcome = backend_.load_source(file().toStdString(), sink);
  if (outcome == model::EvalOutcome::Aborted && !backend_.prints_aborted_p())
    write_output(model::OutputItem{model::OutputKind::Error, {"Aborted."}});
  attach_le_locations();
  mark_failure(outcome);
  return outcome;
}

void CodeEditor::clear_error_mark() {
  // on_modified() calls this for every edit, so the usual case of no mark returns before Scintilla
  // is asked to clear the whole text.
  if (!error_mark_) return;
  error_mark_.reset();
  SendScintilla(SCI_SETINDICATORCURRENT, kErrorIndicator);
  SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
}

void CodeEditor::mark_failure(model::EvalOutcome outcome) {
  // The old mark goes whatever the outcome, so a successful evaluation also removes it.
  clear_error_mark();
  if (outcome != model::EvalOutcome::Failed) return;
  const std::optional<model::FailureLocation> at = backend_.last_failure();
  // A failure inside another file is not marked here. Canonical paths are compared, so a symbolic
  // link or a relative spelling still matches this editor's file.
  if (!at || at->source.empty() ||
      QFileInfo(QString::fromStdString(at->source)).canonicalFilePath() != QFileInfo(file()).canonicalFilePath())
    return;
  int start = byte_position(at->start);
  if (start < 0 || start > length()) return;
  // An expression that could not be read is known from the blanks before it.
  if (!at->end)
    while (start < length() && QChar(static_cast<char>(SendScintilla(SCI_GETCHARAT, start))).isSpace()) ++start;
  const long line_end = SendScintilla(SCI_GETLINEENDPOSITION, SendScintilla(SCI_LINEFROMPOSITION, start));
  // Without an end the mark runs to the end of the line. For "\n\n(foo" with start 0, the loop
  // above skips two line ends and the mark covers bytes 2 to 6.
  const int end = at->end ? byte_position(*at->end) : static_cast<int>(line_end);
  if (end < start) return;
  mark_span(start, end);
}

// Takes byte positions, but keeps error_mark_ in characters. An empty span is widened to one byte,
// so that something can be seen.
void CodeEditor::mark_span(int start, int end) {
  error_mark_ = model::Interval{char_offset(start), char_offset(std::max(end, start + 1))};
  SendScintilla(SCI_INDICSETFORE, kErrorIndicator, bgr(preference::listener_error_color()));
  SendScintilla(SCI_SETINDICATORCURRENT, kErrorIndicator);
  SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), std::max(end - start, 1));
  SendScintilla(SCI_ENSUREVISIBLEENFORCEPOLICY, SendScintilla(SCI_LINEFROMPOSITION, start));
  // Scintilla gives preference to the second position, so the start of a span too long for the
  // window stays in view.
  SendScintilla(SCI_SCROLLRANGE, static_cast<unsigned long>(end), static_cast<long>(start));
}

void CodeEditor::mark_unclosed_parentheses() {
  // The scan may also be called directly; stopping the timer then saves a second scan of the same
  // text.
  unclosed_timer_.stop();
  const long length = SendScintilla(SCI_GETLENGTH);
  // The document's own bytes, without a copy of a file that may be large.
  const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
  // The pointer into Scintilla's buffer holds only until the text next changes, so the scan is
  // finished before anything else is done.
  std::vector<int> found =
      bytes ? language::syntax::unclosed_parentheses(std::string_view(bytes, static_cast<std::size_t>(length)))
            : std::vector<int>();
  if (found == unclosed_) return;
  SendScintilla(SCI_SETINDICATORCURRENT, kUnclosedIndicator);
  SendScintilla(SCI_INDICATORCLEARRANGE, 0L, length);
  SendScintilla(SCI_INDICSETFORE, kUnclosedIndicator, bgr(preference::listener_error_color()));
  for (int at : found) SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(at), 1L);
  unclosed_ = std::move(found);
}

// The offsets come from the last scan and can lag behind the typing until the timer fires; call
// mark_unclosed_parentheses() first for the present state.
std::vector<int> CodeEditor::unclosed_parentheses() const {
  std::vector<int> offsets;
  for (int at : unclosed_) offsets.push_back(char_offset(at));
  return offsets;
}

// ---- definition locations ----

void CodeEditor::attach_le_locations() {
  if (file().isEmpty()) return;
  const std::vector<model::DefinitionSite> sites = backend_.definition_sites(file().toStdString());
  std::vector<Tracked> kept;
  for (const model::DefinitionSite& site : sites) {
    auto it = std::find_if(tracked_.begin(), tracked_.end(), [&](const Tracked& t) { return t.element == site.element; });
    // An unchanged backend interval means the points are still good. If a definition was attached
    // from 10–50 and 5 characters were typed before it, its points are at 15–55 while the backend
    // still says 10–50; taking that anew would place it 5 too early.
    if (it != tracked_.end() && it->attached_from == site.interval) {
      kept.push_back(*it);  // attached already: its points have followed the edits since
    } else {
      kept.push_back(Tracked{site.element, site.interval, byte_position(site.interval.first),
                             byte_position(site.interval.second)});
    }
  }
  // Definitions the backend no longer lists were not copied to `kept`, so they drop out here.
  tracked_ = std::move(kept);
}

// Offsets are counted in the present text, so this must run before that text is replaced. The list
// is emptied at the end, which makes a second call do nothing.
void CodeEditor::detach_le_locations() {
  for (const Tracked& t : tracked_) {
    if (t.start < t.end)
      backend_.store_definition_interval(t.element, model::Interval{char_offset(t.start), char_offset(t.end)});
    else
      backend_.store_definition_interval(t.element, std::nullopt);  // the text around it was deleted
  }
  tracked_.clear();
}

std::optional<model::Interval> CodeEditor::tracked_interval(const std::string& element) const {
  for (const Tracked& t : tracked_)
    if (t.element == element && t.start < t.end) return model::Interval{char_offset(t.start), char_offset(t.end)};
  return std::nullopt;
}

bool CodeEditor::find_source(const std::string& element) {
  for (const Tracked& t : tracked_) {
    if (t.element != element) continue;
    // Points that have met mean the definition's text was deleted, so there is nothing to select.
    if (t.start >= t.end) return false;
    // The focus is requested before the selection is set, so that the selectionChanged handler can
    // remove an overlay left from an earlier selection.
    setFocus();
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(t.start), static_cast<long>(t.end));
    SendScintilla(SCI_SCROLLCARET);
    return true;
  }
  return false;
}

void CodeEditor::on_modified(int position, int type, int length) {
  // The event mask also lets through notices sent before a change; these two flags mark a change
  // that has happened. The error mark does not follow edits, so it is dropped.
  if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) clear_error_mark();
  if (type & SC_MOD_INSERTTEXT) {
    // Positions and length are bytes. For a definition at 10–20, inserting 3 bytes at 10 gives
    // 13–23, at 15 gives 10–23, and at 20 leaves 10–20.
    for (Tracked& t : tracked_) {
      if (t.start >= position) t.start += length;  // stays after text inserted at it
      if (t.end > position) t.end += length;       // stays before text inserted at it
    }
  } else if (type & SC_MOD_DELETETEXT) {
    // A point behind the deleted range moves back by its length, and one inside it falls to its
    // start. For 10–20, deleting 8–13 gives 8–15; deleting 5–25 gives 5–5, the empty span that
    // other methods read as deleted.
    auto move = [&](int& x) {
      if (x >= position + length) x -= length;
      else if (x > position) x = position;
    };
    for (Tracked& t : tracked_) {
      move(t.start);
      move(t.end);
    }
  }
}

// ---- positions ----

int CodeEditor::char_offset(int byte_pos) const {
  // Characters are counted from the start of the text, so the cost grows with the position. In
  // "čau", byte position 2 is character offset 1, because "č" takes two bytes.
  return static_cast<int>(SendScintilla(SCI_COUNTCHARACTERS, 0UL, static_cast<long>(byte_pos)));
}

int CodeEditor::byte_position(int offset) const {
  // Offset 0 is settled here, so that an answer of 0 below can only mean a position beyond the
  // end.
  if (offset <= 0) return 0;
  const int length = static_cast<int>(SendScintilla(SCI_GETLENGTH));
  const long p = SendScintilla(SCI_POSITIONRELATIVE, 0UL, static_cast<long>(offset));
  // Beyond the end Scintilla answers 0.
  return p == 0 ? length : static_cast<int>(p);
}

int CodeEditor::cursor_offset() const { return char_offset(static_cast<int>(SendScintilla(SCI_GETCURRENTPOS))); }

void CodeEditor::set_cursor_offset(int offset) {
  SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(byte_position(offset)));
}

std::string CodeEditor::text_utf8() const {
  const QByteArray b = bytes(0, static_cast<int>(SendScintilla(SCI_GETLENGTH)));
  // The copy is limited to the document's length, in case bytes() returns more than was asked for.
  // Since a length is given, a NUL byte inside the text does not end the string.
  return std::string(b.constData(), std::min<qsizetype>(b.size(), SendScintilla(SCI_GETLENGTH)));
}

// ---- reporting symbols ----

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier));
  // Tab alone indents the line and inserts nothing. In a read-only editor it goes on to the base
  // class, since indenting would change the text.
  if (plain && event->key() == Qt::Key_Tab && !isReadOnly()) {
    indent_line();
    return;
  }
  QsciScintilla::keyPressEvent(event);
  // The base class has already broken the line, so this sets the new line to its Lisp column.
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) indent_line();
  const bool blank = event->key() == Qt::Key_Space && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
                     event->key() == Qt::Key_Down || event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
  // Arrow keys, Home and End finish a selection only when Shift is held; without it they just move
  // the cursor.
  after_input(blank, arrow && (event->modifiers() & Qt::ShiftModifier));
}

void CodeEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {  // no middle-click paste
    event->accept();
    return;
  }
  QsciScintilla::mousePressEvent(event);
}

void CodeEditor::mouseReleaseEvent(QMouseEvent* event) {
  // The base class did not see this button being pressed, so it does not get the release either.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QsciScintilla::mouseReleaseEvent(event);
  after_input(false, hasSelectedText());
}

void CodeEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class selects a word by its own rules; the code below replaces that with the whole
  // run of symbol characters around the click.
  QsciScintilla::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(p.x()), static_cast<long>(p.y()));
  if (pos < 0) return;
  const QString all = text();
  int start = char_offset(static_cast<int>(pos)), end = start;
  while (start > 0 && lisp_symbol_char_p(all[start - 1])) --start;
  while (end < all.size() && lisp_symbol_char_p(all[end])) ++end;
  // There is no symbol character on either side of the click, so the base class's selection stays.
  if (end == start) return;
  SendScintilla(SCI_SETSEL, static_cast<unsigned long>(byte_position(start)), static_cast<long>(byte_position(end)));
  after_input(false, true);
}

void CodeEditor::indent_line() {
  const long pos = SendScintilla(SCI_GETCURRENTPOS);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
  const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  // The column depends on all the text before this line and not on the line itself, so the cost
  // grows with the position in the file.
  const QString before = QString::fromUtf8(bytes(0, static_cast<int>(start)).left(start));
  const int column = lisp_indent_column(before, course_indent_rules());
  const long indent_end = SendScintilla(SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
  // This is the cursor's distance into the code behind the indentation, or 0 when it stands in the
  // blanks. With the cursor 2 bytes into the code and the indentation going from 1 to 4, it moves
  // from 3 to 6 bytes after the line start.
  const long after = std::max(0L, pos - indent_end);
  SendScintilla(SCI_SETLINEINDENTATION, static_cast<unsigned long>(line), static_cast<long>(column));
  SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line)) + after);
}

std::string CodeEditor::text_before_cursor_on_line() const {
  const long pos = SendScintilla(SCI_GETCURRENTPOS);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
  const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const QByteArray b = bytes(static_cast<int>(start), static_cast<int>(pos));
  return std::string(b.constData(), std::min<qsizetype>(b.size(), pos - start));
}

// Key and mouse input both end here. A typed blank reports the operator before the cursor with the
// flag true; a finished selection reports the selected symbol with false.
void CodeEditor::after_input(bool blank, bool selection_ended) {
  if (cannot_analyze_syntax_p()) return;
  // The selection state is brought up to date before any symbol is reported.
  note_selection();
  if (blank) {
    if (std::optional<std::string> op = backend_.nearest_operator(text_before_cursor_on_line(), language_name()))
      Q_EMIT current_symbol(this, QString::fromStdString(*op), true);
  }
  if (selection_ended && hasSelectedText()) {
    if (std::optional<std::string> symbol = selected_symbol())
      Q_EMIT current_symbol(this, QString::fromStdString(*symbol), false);
  }
}

void CodeEditor::note_selection() {
  const QString text = hasSelectedText() ? selectedText() : QString();
  // The signal goes out when the selected text differs from last time. Both members are set before
  // it, so receivers read the new state.
  if (text == selected_text_) return;
  selected_text_ = text;
  selected_symbol_p_ = !text.isEmpty() && !cannot_analyze_syntax_p() && selected_symbol().has_value();
  Q_EMIT selection_text_changed(this);
}

std::optional<std::string> CodeEditor::selected_symbol() const {
  if (!hasSelectedText()) return std::nullopt;
  const int start = static_cast<int>(SendScintilla(SCI_GETSELECTIONSTART));
  const int end = static_cast<int>(SendScintilla(SCI_GETSELECTIONEND));
  const QByteArray text = bytes(start, end).left(end - start);
  char32_t left = 0, right = 0;
  if (start > 0) {
    // Scintilla steps back by a whole character, so a neighbour of several bytes is not cut in
    // two. For "car" selected in "(car x)" the neighbours are "(" and a blank.
    const int before = static_cast<int>(SendScintilla(SCI_POSITIONBEFORE, static_cast<unsigned long>(start)));
    left = first_code_point(bytes(before, start).left(start - before));
  }
  const int length = static_cast<int>(SendScintilla(SCI_GETLENGTH));
  if (end < length) {
    const int after = static_cast<int>(SendScintilla(SCI_POSITIONAFTER, static_cast<unsigned long>(end)));
    right = first_code_point(bytes(end, after).left(after - end));
  }
  return backend_.selected_symbol(text.toStdString(), left, right, language_name());
}

// ---- unfocused selection ----

void CodeEditor::ensure_region_overlay() {
  if (has_overlay_) return;
  const long start = SendScintilla(SCI_GETSELECTIONSTART);
  const long end = SendScintilla(SCI_GETSELECTIONEND);
  // Without a selection there is nothing to stand in for, and has_overlay_ stays false.
  if (start == end) return;
  SendScintilla(SCI_SETINDICATORCURRENT, kOverlayIndicator);
  SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), end - start);
  has_overlay_ = true;
}

// Changes the indicator's colour and nothing else, so it can be called whether or not an overlay
// is drawn.
void CodeEditor::set_region_face(bool focused) {
  overlay_color_ = focused ? palette().color(QPalette::Active, QPalette::Highlight)
                           : (colors_.dark ? QColor(0x59, 0x59, 0x59) : QColor(0xd9, 0xd9, 0xd9));
  SendScintilla(SCI_INDICSETFORE, kOverlayIndicator, bgr(overlay_color_));
}

std::optional<std::pair<int, int>> CodeEditor::region_overlay() const {
  if (!has_overlay_) return std::nullopt;
  const int length = static_cast<int>(SendScintilla(SCI_GETLENGTH));
  // Goes from run to run, filled or not. With the overlay on bytes 5–9, the first run ends at 5
  // and is empty, the second starts there and is returned as 5 and 9. The test for `end <= p`
  // keeps the loop from standing still.
  for (int p = 0; p < length;) {
    const int end = static_cast<int>(SendScintilla(SCI_INDICATOREND, kOverlayIndicator, static_cast<long>(p)));
    if (SendScintilla(SCI_INDICATORVALUEAT, kOverlayIndicator, static_cast<long>(p)) != 0) return std::pair{p, end};
    if (end <= p) break;
    p = end;
  }
  return std::nullopt;
}

void CodeEditor::focusInEvent(QFocusEvent* event) {
  QsciScintilla::focusInEvent(event);
  set_region_face(true);
  Q_EMIT focus_changed(this, true);
}

void CodeEditor::focusOutEvent(QFocusEvent* event) {
  QsciScintilla::focusOutEvent(event);
  // The overlay is drawn and coloured before the signal, so receivers find region_overlay()
  // already filled.
  ensure_region_overlay();
  set_region_face(false);
  Q_EMIT focus_changed(this, false);
}

// ---- look ----

void CodeEditor::set_editor_font(const QFont& font) {
  font_ = font;
  lexer_ptr_->set_theme(colors_, font_);
  const int size = font.pointSize();
  // The gap is a third of the point size, rounded: 12 gives 4 and 14 gives 5. A font sized in
  // pixels has the point size -1 and gets 8.
  gap_ = size > 0 ? static_cast<int>(std::lround(size / 3.0)) : 8;
  SendScintilla(SCI_SETMARGINLEFT, 0UL, static_cast<long>(gap_));
  apply_margin_styles();
  // The digit count is at least 3, so 0 never matches and the width is measured again in the new
  // font. The styles must be set before that, because the measurement uses one of them.
  margin_digits_ = 0;
  update_margin_width();
}

void CodeEditor::update_theme_colors(const ThemeColors& colors) {
  // The colours are stored first, because the margin styles and the region colour set below read
  // them from colors_.
  colors_ = colors;
  lexer_ptr_->set_theme(colors_, font_);
  setCaretForegroundColor(colors.foreground);
  setMarginsBackgroundColor(colors.background);
  setMarginsForegroundColor(
      preference::color_from(prefs::editor_line_numbers_color()).value_or(QColor(0xad, 0xad, 0xad)));
  setMatchedBraceBackgroundColor(colors.dark ? QColor(0x3a, 0x5a, 0x7a) : QColor(0xb4, 0xd7, 0xff));
  setMatchedBraceForegroundColor(colors.foreground);
  setUnmatchedBraceForegroundColor(QColor(0xe0, 0x20, 0x20));
  setSelectionBackgroundColor(colors.dark ? QColor(0x26, 0x4f, 0x78) : QColor(0xad, 0xd6, 0xff));
  resetSelectionForegroundColor();
  apply_margin_styles();
  set_region_face(hasFocus());
}

void CodeEditor::apply_margin_styles() {
  const QColor numbers =
      preference::color_from(prefs::editor_line_numbers_color()).value_or(QColor(0xad, 0xad, 0xad));
  const QByteArray family = font_.family().toUtf8();
  for (int style : {kLineNumberStyle, kCurrentLineNumberStyle}) {
    SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(style), family.constData());
    // At least 1, because a font sized in pixels answers -1 here.
    SendScintilla(SCI_STYLESETSIZE, static_cast<unsigned long>(style), static_cast<long>(std::max(1, font_.pointSize())));
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(style), bgr(colors_.background));
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(style),
                  bgr(style == kCurrentLineNumberStyle ? colors_.foreground : numbers));
  }
  // -1 stands for no remembered line, so the update that follows does not restyle an earlier one.
  current_number_line_ = -1;
  update_line_numbers();
}

void CodeEditor::update_margin_width() {
  const int digits = std::max(3, static_cast<int>(QString::number(std::max(1, lines())).size()));
  if (digits == margin_digits_) return;
  margin_digits_ = digits;
  const QByteArray sample(digits, '8');
  const long width = SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(kLineNumberStyle), sample.constData());
  setMarginWidth(0, static_cast<int>(width) + 2);
}

void CodeEditor::update_line_numbers() {
  const long first_visible = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  // Wrapping lets one document line fill several rows on the screen, so the first visible row is
  // turned into a document line. The row count is then an upper bound for the lines to number,
  // with 2 to spare.
  const long first = SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first_visible));
  const long count = SendScintilla(SCI_LINESONSCREEN) + 2;
  const long total = SendScintilla(SCI_GETLINECOUNT);
  const long current =
      SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)));
  for (long line = first; line < std::min(total, first + count); ++line) {
    const QByteArray number = QByteArray::number(line + 1);
    SendScintilla(SCI_MARGINSETTEXT, static_cast<unsigned long>(line), number.constData());
    SendScintilla(SCI_MARGINSETSTYLE, static_cast<unsigned long>(line),
                  static_cast<long>(line == current ? kCurrentLineNumberStyle : kLineNumberStyle));
  }
  // The line that was current may now lie outside the range just numbered, so its style is put
  // back separately, provided that line still exists.
  if (current_number_line_ >= 0 && current_number_line_ != current && current_number_line_ < total)
    SendScintilla(SCI_MARGINSETSTYLE, static_cast<unsigned long>(current_number_line_),
                  static_cast<long>(kLineNumberStyle));
  current_number_line_ = static_cast<int>(current);
}

}  // namespace ide
