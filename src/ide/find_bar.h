#pragma once
// FIND-BAR: the one-row strip above the code editors. It finds a text in the current code editor
// forwards or backwards (case matters), wrapping around the end, and in replace mode replaces the
// found occurrence or all of them. The found text stays selected while the focus is in the bar.
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ide {

class CodeEditor;

constexpr int kFindBarFieldWidth = 16;  // *FIND-BAR-FIELD-WIDTH*, in characters

enum class FindResult { Found, Wrapped, NotFound, Replaced, ReplacedLast, ReplacedAll };

// FIND-BAR-STATUS-TEXT: "", "Wrapped", "Not found", "Replaced", "Replaced, end", "~a replaced".
QString find_bar_status_text(FindResult result, int count = 0);
// SEARCHABLE-STRING-P: at least one character.
inline bool searchable_string_p(const QString& text) { return !text.isEmpty(); }

// The buffer-level operations on an editor; the count is that of REPLACE-ALL.
struct FindOutcome {
  FindResult result;
  int count = 0;
};
FindOutcome find_select_next(CodeEditor& editor, const QString& text, bool wrap = true);
FindOutcome find_select_previous(CodeEditor& editor, const QString& text, bool wrap = true);
FindOutcome replace_selection_and_find_next(CodeEditor& editor, const QString& text, const QString& replacement);
FindOutcome replace_all(CodeEditor& editor, const QString& text, const QString& replacement);

class FindBar : public QFrame {
  Q_OBJECT

 public:
  FindBar(std::function<CodeEditor*()> editor_function, std::function<void()> close_callback,
          QWidget* parent = nullptr);

  QLineEdit* find_pane() const { return find_pane_; }
  QLineEdit* replace_pane() const { return replace_pane_; }
  QLabel* status_pane() const { return status_pane_; }
  QPushButton* previous_button() const { return previous_; }
  QPushButton* next_button() const { return next_; }
  QPushButton* replace_button() const { return replace_; }
  QPushButton* replace_all_button() const { return replace_all_; }
  QPushButton* done_button() const { return done_; }
  bool replacing_p() const { return replacing_; }

  // FIND-BAR-ACTIVATE: the mode set, a one-line selection of the editor as the find text, the
  // status cleared, the buttons updated and the focus in the find field.
  void activate(bool replacing);
  void set_mode(bool replacing);
  void update_buttons();
  void find_next();
  void find_previous();
  void replace();
  void replace_all();
  void close();
  void note_text_change();

  QString find_text() const;
  QString replace_text() const;
  CodeEditor* editor() const;
  bool can_replace_p() const;
  void set_status(const QString& text);
  QString status() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // FIND-BAR-CALL-IN-EDITOR with the report of the result.
  void call_in_editor(const std::function<FindOutcome(CodeEditor&)>& operation);

  std::function<CodeEditor*()> editor_function_;
  std::function<void()> close_callback_;
  bool replacing_ = false;
  QLabel* find_title_;
  QLineEdit* find_pane_;
  QPushButton* previous_;
  QPushButton* next_;
  QLabel* replace_title_;
  QLineEdit* replace_pane_;
  QPushButton* replace_;
  QPushButton* replace_all_;
  QLabel* status_pane_;
  QPushButton* done_;
  // The find part, the replace part and the status with "Done": one row; where the row has no
  // room for them all, the replace part on a second row; where even that does not fit (a small
  // screen, a large scale), a row each, instead of overlapping or narrowing the fields.
  QWidget* find_group_ = nullptr;
  QWidget* replace_group_ = nullptr;
  QWidget* tail_group_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QHBoxLayout* row_[3] = {nullptr, nullptr, nullptr};
  int arrangement_ = -1;  // how many rows the groups take now
  int field_width_ = 0;   // 16 characters of the fields' font
  int title_width_ = 0;   // the wider of the two titles
  void fit_rows();
  void arrange(int rows);
};

}  // namespace ide
