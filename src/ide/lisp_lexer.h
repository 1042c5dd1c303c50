#pragma once
// Syntax colouring of the taught language in the code editors: the token classes of the restricted
// reader's syntax (comments, strings, numbers, keywords, characters, parentheses, quote marks,
// symbols), from the pieces of the shared syntax scanner (model/language/syntax_scanner.h) on
// UTF-8 bytes, which are the positions the editor wants, applied through QScintilla's
// custom-lexer hook.
#include "ide/qsci.h"

#include <QColor>
#include <string_view>
#include <vector>

#include "ide/colors.h"
#include "model/language/syntax_scanner.h"

namespace ide {

enum class LispStyle : int {
  Default = 0,  // symbols and whitespace
  Comment = 1,
  String = 2,
  Number = 3,
  Keyword = 4,
  Paren = 5,
  Quote = 6,
  Character = 7,
  Count = 8
};

// Where a scan starts or stops: inside nothing, a string, or a block comment of some depth.
// Kept between lines as Scintilla's line state.
struct LispScanState : language::syntax::ScanState {
  bool operator==(const LispScanState&) const = default;
  int encode() const { return in_string ? 1 : (comment_depth > 0 ? 1 + comment_depth : 0); }
  static LispScanState decode(int v) {
    LispScanState s;
    if (v == 1) s.in_string = true;
    else if (v > 1) s.comment_depth = v - 1;
    return s;
  }
};

struct LispToken {
  int start = 0;  // byte offsets
  int length = 0;
  LispStyle style = LispStyle::Default;
};

// The tokens of `text` (no gaps: whitespace is Default), starting in `state`; `state` becomes the
// state at the end. `line_ends` (when given) receives the state after each line break, in order.
std::vector<LispToken> scan_lisp_tokens(std::string_view text, LispScanState& state,
                                        std::vector<LispScanState>* line_ends = nullptr);

class LispLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit LispLexer(QObject* parent = nullptr);

  const char* language() const override { return "VX Lisp"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  int braceStyle() const override { return static_cast<int>(LispStyle::Paren); }
  const char* wordCharacters() const override;

  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;

  // The theme's colours and the editor font for every style.
  void set_theme(const ThemeColors& colors, const QFont& font);
  static QColor style_color(LispStyle style, bool dark);

 private:
  ThemeColors colors_;
  QFont font_;
};

}  // namespace ide
