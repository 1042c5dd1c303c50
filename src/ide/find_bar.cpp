/*
 * Finds and replaces text in the current code editor and lays out the strip of fields and buttons
 * that drives this. A button or the Return key leads to a FindBar method, which hands one of the
 * free functions to call_in_editor; that asks for the editor afresh, runs the operation and shows
 * its outcome as the status. The free functions search a UTF-8 copy of the text, so an index in
 * the copy is also a Scintilla position. No match is remembered between calls: the editor's
 * selection or caret tells where the next search starts.
 */
#include "ide/find_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "ide/code_editor.h"

namespace ide {

// The count matters for ReplacedAll alone, where 3 gives "3 replaced".
QString find_bar_status_text(FindResult result, int count) {
  switch (result) {
    case FindResult::Found: return "";
    case FindResult::Wrapped: return "Wrapped";
    case FindResult::NotFound: return "Not found";
    case FindResult::Replaced: return "Replaced";
    case FindResult::ReplacedLast: return "Replaced, end";
    case FindResult::ReplacedAll: return QString("%1 replaced").arg(count);
  }
  return "";
}

// ---- the buffer-level operations, in the editor's byte positions ----

namespace {

// The copy is taken once, at construction, so a Buffer serves a single operation, and edits during
// it have to go through replace to keep the positions valid.
struct Buffer {
  CodeEditor& editor;
  QByteArray bytes;
  explicit Buffer(CodeEditor& e) : editor(e), bytes(QByteArray::fromStdString(e.text_utf8())) {}

  long caret() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
  long anchor() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETANCHOR); }

  // SELECTED-MATCH-POINTS: the selection, when it equals the text ignoring case.
  std::optional<std::pair<long, long>> selected_match(const QString& text) const {
    // The caret may lie before the anchor, as it does after a backward search, so the two are put
    // in order first.
    const long a = anchor(), c = caret();
    if (a == c) return std::nullopt;
    const long start = std::min(a, c), end = std::max(a, c);
    // Wider than the search itself, which compares bytes: with "foo" sought, a selected "Foo"
    // counts as a match here, but the searches do not find it.
    if (QString::fromUtf8(bytes.mid(start, end - start)).compare(text, Qt::CaseInsensitive) != 0) return std::nullopt;
    return std::pair{start, end};
  }

  // SELECT-FOUND-TEXT: the cursor at the end of the match (or its start), the mark at the other.
  void select(long start, long length, bool cursor_at_end = true) {
    const long end = start + length;
    // SCI_SETSEL takes the anchor first and the caret second.
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, cursor_at_end ? start : end, cursor_at_end ? end : start);
    // The second position has priority when the range does not fit in the view, so the caret's end
    // stays visible.
    editor.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, cursor_at_end ? start : end, cursor_at_end ? end : start);
  }

  // REPLACE-REGION, kept in step with the local copy of the text; the end of the inserted text.
  long replace(long start, long end, const QByteArray& with) {
    // Replacing through the target needs no selection, and the explicit length means the text is
    // not measured by a terminating zero.
    editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, start);
    editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, end);
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
    bytes.replace(start, end - start, with);
    return start + with.size();
  }
};

}  // namespace

FindOutcome find_select_next(CodeEditor& editor, const QString& text, bool wrap) {
  if (!searchable_string_p(text)) return {FindResult::NotFound};
  Buffer b(editor);
  const QByteArray needle = text.toUtf8();
  const auto match = b.selected_match(text);
  // Starting after a selected match keeps it from being found again. In "ab ab" with the first
  // "ab" selected, the search starts at 2 and finds 3.
  const long start = match ? match->second : b.caret();
  if (long at = b.bytes.indexOf(needle, start); at >= 0) {
    b.select(at, needle.size());
    return {FindResult::Found};
  }
  if (wrap) {
    // The second search covers the whole text, so a sole match that is already selected is found
    // again and reported as Wrapped.
    if (long at = b.bytes.indexOf(needle, 0); at >= 0) {
      b.select(at, needle.size());
      return {FindResult::Wrapped};
    }
  }
  return {FindResult::NotFound};
}

FindOutcome find_select_previous(CodeEditor& editor, const QString& text, bool wrap) {
  if (!searchable_string_p(text)) return {FindResult::NotFound};
  Buffer b(editor);
  const QByteArray needle = text.toUtf8();
  const auto match = b.selected_match(text);
  const long start = match ? match->first : b.caret();
  // The match must end at or before the start: with a needle of 2 bytes and the caret at 5, it may
  // begin at 3 at the latest. A negative index would make lastIndexOf count from the end of the
  // text, hence the check.
  if (start - needle.size() >= 0) {
    if (long at = b.bytes.lastIndexOf(needle, start - needle.size()); at >= 0) {
      // The caret goes to the start of the match, on the side from which a further backward search
      // continues.
      b.select(at, needle.size(), false);
      return {FindResult::Found};
    }
  }
  if (wrap) {
    if (long at = b.bytes.lastIndexOf(needle); at >= 0) {
      b.select(at, needle.size(), false);
      return {FindResult::Wrapped};
    }
  }
  return {FindResult::NotFound};
}

FindOutcome replace_selection_and_find_next(CodeEditor& editor, const QString& text, const QString& replacement) {
  if (!searchable_string_p(text)) return {FindResult::NotFound};
  Buffer b(editor);
  const auto match = b.selected_match(text);
  // Without a selected match nothing is replaced yet: the first call selects an occurrence and the
  // next one replaces it.
  if (!match) return find_select_next(editor, text);
  const QByteArray with = replacement.toUtf8();
  const long end = b.replace(match->first, match->second, with);
  // Selected before the search goes on, so the replacement stays selected when no further match
  // follows.
  b.select(match->first, with.size());
  const QByteArray needle = text.toUtf8();
  // Does not wrap: ReplacedLast means no match after this one, though there may be some before it.
  if (long at = b.bytes.indexOf(needle, end); at >= 0) {
    b.select(at, needle.size());
    return {FindResult::Replaced};
  }
  return {FindResult::ReplacedLast};
}

FindOutcome replace_all(CodeEditor& editor, const QString& text, const QString& replacement) {
  // Needed for the loop below to end, too: an empty text would be found at every position.
  if (!searchable_string_p(text)) return {FindResult::NotFound};
  Buffer b(editor);
  const QByteArray needle = text.toUtf8(), with = replacement.toUtf8();
  int count = 0;
  long last = -1;
  // Groups the replacements, so that a single undo takes them all back.
  editor.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  // Each search goes on after the inserted replacement, so a replacement is never matched again.
  for (long from = 0, at; (at = b.bytes.indexOf(needle, from)) >= 0; ++count) {
    // Replacing "a" by "aa" in "aba" matches at 0, goes on at 2, matches at 3 and goes on at 5,
    // the end, with a count of 2.
    from = b.replace(at, at + needle.size(), with);
    last = at;
  }
  editor.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  // With no match, last is still -1 and must not reach select.
  if (count == 0) return {FindResult::NotFound};
  b.select(last, with.size());
  return {FindResult::ReplacedAll, count};
}

// ---- the bar ----

FindBar::FindBar(std::function<CodeEditor*()> editor_function, std::function<void()> close_callback, QWidget* parent)
    : QFrame(parent),
      editor_function_(std::move(editor_function)),
      close_callback_(std::move(close_callback)),
      find_title_(new QLabel("Find:")),
      find_pane_(new QLineEdit),
      previous_(new QPushButton("Previous")),
      next_(new QPushButton("Next")),
      replace_title_(new QLabel("Replace:")),
      replace_pane_(new QLineEdit),
      replace_(new QPushButton("Replace")),
      replace_all_(new QPushButton("All")),
      status_pane_(new QLabel),
      done_(new QPushButton("Done")) {
  setObjectName("find-bar");
  setAccessibleName("Find bar");
  setFrameShape(QFrame::StyledPanel);
  find_pane_->setObjectName("find-bar-find-pane");
  find_pane_->setAccessibleName("Find");
  replace_pane_->setObjectName("find-bar-replace-pane");
  replace_pane_->setAccessibleName("Replace");
  find_title_->setBuddy(find_pane_);
  replace_title_->setBuddy(replace_pane_);
  title_width_ = std::max(find_title_->sizeHint().width(), replace_title_->sizeHint().width());
  // With an average character width of 8, the field is 8 * 16 + 12 = 140 wide.
  field_width_ = find_pane_->fontMetrics().averageCharWidth() * kFindBarFieldWidth + 12;
  for (QLineEdit* f : {find_pane_, replace_pane_}) {
    // Exactly the field's width; narrower only where the bar cannot hold even one part in a row.
    f->setFixedWidth(field_width_);
    // Return and Escape in the fields are handled in eventFilter.
    f->installEventFilter(this);
  }
  status_pane_->setObjectName("find-bar-status-pane");
  status_pane_->setAccessibleName("Find status");
  status_pane_->setTextFormat(Qt::PlainText);
  // Room for 14 average characters; "Replaced, end" has 13.
  status_pane_->setMinimumWidth(status_pane_->fontMetrics().averageCharWidth() * 14);
  previous_->setToolTip("Find previous occurrence");
  next_->setToolTip("Find next occurrence");
  replace_->setToolTip("Replace the selected occurrence and find the next one");
  replace_all_->setToolTip("Replace all occurrences in the file");
  done_->setToolTip("Close the find bar");
  for (QPushButton* b : {previous_, next_, replace_, replace_all_, done_}) {
    b->setAccessibleName(b->text());
    b->setAutoDefault(false);
    // A click on a button leaves the focus where it was, while Tab still reaches the button.
    b->setFocusPolicy(Qt::TabFocus);
  }
  auto group = [this](std::initializer_list<QWidget*> widgets) {
    auto* g = new QWidget(this);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(0, 0, 0, 0);
    // Room to spare goes to the text fields (up to their width) and the status, not the buttons.
    for (QWidget* w : widgets) row->addWidget(w, qobject_cast<QLineEdit*>(w) || w == status_pane_ ? 1 : 0);
    return g;
  };
  find_group_ = group({find_title_, find_pane_, previous_, next_});
  replace_group_ = group({replace_title_, replace_pane_, replace_, replace_all_});
  tail_group_ = group({status_pane_, done_});
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(4, 2, 4, 2);
  // The three rows are made once; arrange then moves the groups between them.
  for (QHBoxLayout*& row : row_) {
    row = new QHBoxLayout;
    rows_->addLayout(row);
  }
  // arrangement_ starts at -1, so this call does place the groups, before fit_rows first measures
  // them.
  arrange(1);
  // Tab goes through the fields first, then the buttons, in the order they are read.
  setTabOrder(find_pane_, replace_pane_);
  setTabOrder(replace_pane_, previous_);
  setTabOrder(previous_, next_);
  setTabOrder(next_, replace_);
  setTabOrder(replace_, replace_all_);
  setTabOrder(replace_all_, done_);
  connect(previous_, &QPushButton::clicked, this, &FindBar::find_previous);
  connect(next_, &QPushButton::clicked, this, &FindBar::find_next);
  connect(replace_, &QPushButton::clicked, this, &FindBar::replace);
  connect(replace_all_, &QPushButton::clicked, this, &FindBar::replace_all);
  connect(done_, &QPushButton::clicked, this, &FindBar::close);
  // textEdited comes from the user's typing alone, textChanged from setText as well, so the
  // buttons also follow a text filled in by activate.
  connect(find_pane_, &QLineEdit::textEdited, this, &FindBar::note_text_change);
  connect(find_pane_, &QLineEdit::textChanged, this, &FindBar::update_buttons);
  // Comes last because it runs fit_rows, which uses the groups, the rows and the title width set
  // above.
  set_mode(false);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != find_pane_ && watched != replace_pane_))
    return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // Return replaces in the replace field; in the find field it searches forwards, or backwards
    // with Shift.
    if (watched == replace_pane_) replace();
    else if (key->modifiers() & Qt::ShiftModifier) find_previous();
    else find_next();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void FindBar::set_mode(bool replacing) {
  replacing_ = replacing;
  // Visibility is set before fitting, since fit_rows counts a hidden group as having no width.
  replace_group_->setVisible(replacing);
  fit_rows();
}

void FindBar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  fit_rows();
}

void FindBar::arrange(int rows) {
  // fit_rows asks on each resize, and mostly for the arrangement already in place.
  if (rows == arrangement_) return;
  arrangement_ = rows;
  for (QHBoxLayout* row : row_)
    while (QLayoutItem* item = row->takeAt(0)) delete item;  // the groups stay, only their places go
  // With two rows the status shares the first row with the find part, and the replace part has the
  // second to itself.
  const int replace_row = rows == 1 ? 0 : 1, tail_row = rows == 3 ? 2 : (rows == 2 ? 0 : 0);
  row_[0]->addWidget(find_group_);
  if (rows == 1) row_[0]->addWidget(replace_group_);
  else row_[replace_row]->addWidget(replace_group_);
  row_[tail_row]->addWidget(tail_group_, 1);
  // A find or replace part alone in its row is kept to the left by a stretch; the status part
  // takes the spare width itself.
  for (QHBoxLayout* row : row_)
    if (row->count() == 1 && row->itemAt(0)->widget() != tail_group_) row->addStretch(1);
}

void FindBar::fit_rows() {
  const QMargins m = rows_->contentsMargins();
  const int room = width() - m.left() - m.right() - frameWidth() * 2;
  // A negative spacing means that the layout leaves it to the style.
  const int gap = row_[0]->spacing() >= 0 ? row_[0]->spacing() : style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType, Qt::Horizontal);
  // Each part's width with its field at full width.
  auto full = [&](QWidget* group, QLineEdit* field) {
    // isHidden tells whether the group was hidden explicitly, so the measure also holds before the
    // bar itself is shown.
    if (group->isHidden()) return 0;
    int w = group->minimumSizeHint().width();
    // Adds back what a narrowed field gave up: with a width of 140 and a minimum of 46, 94 is
    // added. The choice of rows thus does not depend on the present narrowing.
    if (field) w += field_width_ - field->minimumWidth();
    return w;
  };
  const int find = full(find_group_, find_pane_), replace = full(replace_group_, replace_pane_),
            tail = full(tail_group_, nullptr);
  int rows = 3;
  // With parts of 400, 400 and 200 and a gap of 6, one row needs 1012. A room of 800 gives two
  // rows, as 606 and 400 both fit; a room of 500 gives three.
  if (find + replace + tail + 2 * gap <= room) rows = 1;
  else if (find + tail + gap <= room && replace <= room) rows = 2;
  // Without the replace part two rows make no sense: find and status share one row if they fit
  // with a single gap, else the status goes to the third.
  arrange(replacing_ || rows == 1 ? rows : (find + tail + gap <= room ? 1 : 3));
  // True when even the widest part does not fit in a row of its own.
  const bool narrow = std::max({find, replace, tail}) > room;
  // One width for both titles, so that the fields line up when the replace part wraps below;
  // on a bar too narrow for that, each title only as wide as its text.
  for (QLabel* title : {find_title_, replace_title_}) title->setMinimumWidth(narrow || rows == 1 ? 0 : title_width_);
  for (QLineEdit* f : {find_pane_, replace_pane_}) {
    if (narrow) {
      // Replaces the fixed width by a range, so the layout may shrink the field to a third.
      f->setMinimumWidth(field_width_ / 3);
      f->setMaximumWidth(field_width_);
    } else if (f->minimumWidth() != field_width_) {
      f->setFixedWidth(field_width_);
    }
  }
}

void FindBar::activate(bool replacing) {
  set_mode(replacing);
  if (CodeEditor* e = editor()) {
    const QString selected = e->selectedText();
    // A selection with a line break does not suit the one-line field; the earlier find text then
    // stays.
    if (searchable_string_p(selected) && !selected.contains('\n') && !selected.contains('\r'))
      find_pane_->setText(selected);
  }
  // setText does not send textEdited, so the old status has to be cleared here.
  set_status("");
  update_buttons();
  find_pane_->setFocus();
  // Typing then replaces the text that was filled in.
  find_pane_->selectAll();
}

void FindBar::update_buttons() {
  const bool searchable = searchable_string_p(find_text());
  previous_->setEnabled(searchable);
  next_->setEnabled(searchable);
  // Searching needs a text alone, replacing also an editor that can be written to.
  const bool replaceable = searchable && can_replace_p();
  replace_->setEnabled(replaceable);
  replace_all_->setEnabled(replaceable);
}

void FindBar::note_text_change() {
  set_status("");
  update_buttons();
}

QString FindBar::find_text() const { return find_pane_->text(); }
QString FindBar::replace_text() const { return replace_pane_->text(); }
// May be null, when there is no function or it returns no editor; callers have to check.
CodeEditor* FindBar::editor() const { return editor_function_ ? editor_function_() : nullptr; }

bool FindBar::can_replace_p() const {
  CodeEditor* e = editor();
  return e && e->read_only_reason() == model::ReadOnlyReason::None;
}

void FindBar::set_status(const QString& text) { status_pane_->setText(text); }
QString FindBar::status() const { return status_pane_->text(); }

void FindBar::call_in_editor(const std::function<FindOutcome(CodeEditor&)>& operation) {
  CodeEditor* e = editor();
  if (!e) return;
  // The focus is read before the operation runs, and the region face is set from it afterwards.
  // Without an editor the old status stays.
  const bool focused = e->hasFocus();
  const FindOutcome outcome = operation(*e);
  e->ensure_region_overlay();
  e->set_region_face(focused);
  set_status(find_bar_status_text(outcome.result, outcome.count));
}

void FindBar::find_next() {
  const QString text = find_text();
  call_in_editor([&](CodeEditor& e) { return find_select_next(e, text); });
}

void FindBar::find_previous() {
  const QString text = find_text();
  call_in_editor([&](CodeEditor& e) { return find_select_previous(e, text); });
}

void FindBar::replace() {
  // Asked again here because Return in the replace field arrives without passing through the
  // button, which may be disabled.
  if (!can_replace_p()) return;
  const QString text = find_text(), with = replace_text();
  call_in_editor([&](CodeEditor& e) { return replace_selection_and_find_next(e, text, with); });
}

void FindBar::replace_all() {
  if (!can_replace_p()) return;
  const QString text = find_text(), with = replace_text();
  // The qualifier is needed: inside the class, the plain name means the member function.
  call_in_editor([&](CodeEditor& e) { return ide::replace_all(e, text, with); });
}

void FindBar::close() {
  // Hiding the bar is left to the callback; without one, "Done" and Escape have no effect.
  if (close_callback_) close_callback_();
}

}  // namespace ide
