/*
 * Colours Lisp text in a Scintilla editor by turning scanner pieces into styled byte ranges. A
 * styling request is widened back to the start of its line and resumes from the state saved for
 * the line before, so strings and block comments that span lines keep their colour. The tokens are
 * then written as one block of style bytes, and the state after each line break is saved for later
 * requests. Colours and fonts come from the stored theme, which must be set again to change them.
 */
#include "ide/lisp_lexer.h"

#include "ide/qsci.h"

#include <QByteArray>
#include <algorithm>

namespace ide {
namespace {

// Accepts integers, ratios, decimals and exponent forms, and only if the whole atom fits: "-3/4"
// and "1.5e-3" are numbers, "1+" and "+" are not.
bool number_text_p(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0, after_point = 0;
  bool point = false, slash = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (point) ++after_point;
    } else if (c == '.' && !point && !slash) {
      point = true;
    } else if (c == '/' && !point && !slash && digits > 0) {
      slash = true;
    } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'f' || c == 'F') && digits > 0 && !slash) {
      // exponent: sign and digits must follow
      std::size_t j = i + 1;
      // The exponent must run to the end of the atom, so "1e5" passes while "1e" and "1e+" fail.
      if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
      if (j == t.size()) return false;
      for (; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
      return true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  if (slash) return t.back() != '/';
  // A point may end the number or begin it: both "5." and ".5" pass.
  return !point || after_point > 0 || t.back() == '.';
}

}  // namespace

// Adjacent pieces of one style are merged, except parentheses. "(foo 12)" gives a parenthesis,
// "foo " as Default, "12" as Number and a parenthesis; the symbol and the blank share a token
// because both are Default.
std::vector<LispToken> scan_lisp_tokens(std::string_view text, LispScanState& state,
                                        std::vector<LispScanState>* line_ends) {
  using language::syntax::Piece;
  std::vector<LispToken> tokens;
  language::syntax::scan_pieces(text, state, [&](Piece kind, int start, int end, const language::syntax::ScanState& inner) {
    LispStyle style = LispStyle::Default;
    switch (kind) {
      case Piece::Blank: break;
      case Piece::LineComment:
      case Piece::BlockComment: style = LispStyle::Comment; break;
      case Piece::String: style = LispStyle::String; break;
      case Piece::Character: style = LispStyle::Character; break;
      case Piece::Prefix: style = LispStyle::Quote; break;
      case Piece::OpenParenthesis:
      case Piece::CloseParenthesis:
        tokens.push_back({start, 1, LispStyle::Paren});  // each parenthesis its own token
        return;
      case Piece::Atom: {
        const std::string_view t = text.substr(start, end - start);
        if (t.front() == ':') style = LispStyle::Keyword;
        else if (number_text_p(t)) style = LispStyle::Number;
        break;
      }
    }
    if (!tokens.empty() && tokens.back().style == style && tokens.back().start + tokens.back().length == start)
      tokens.back().length += end - start;
    else
      tokens.push_back({start, end - start, style});
    // One entry per line break, in text order, which lets styleText match entries to lines by
    // index.
    if (line_ends)
      for (int k = start; k < end; ++k)
        if (text[k] == '\n') line_ends->push_back(LispScanState{inner});
  });
  return tokens;
}

LispLexer::LispLexer(QObject* parent) : QsciLexerCustom(parent) {}

// Numbers outside the real styles, Count included, give an empty string, which QScintilla takes to
// mean that the style does not exist.
QString LispLexer::description(int style) const {
  switch (static_cast<LispStyle>(style)) {
    case LispStyle::Default: return "Default";
    case LispStyle::Comment: return "Comment";
    case LispStyle::String: return "String";
    case LispStyle::Number: return "Number";
    case LispStyle::Keyword: return "Keyword";
    case LispStyle::Paren: return "Parenthesis";
    case LispStyle::Quote: return "Quote";
    case LispStyle::Character: return "Character";
    default: return QString();
  }
}

// The punctuation matches lisp_symbol_char_p, so change both together; that function also accepts
// letters beyond ASCII.
const char* LispLexer::wordCharacters() const {
  return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+*/<>=!?%&$^~_.:@[]{}";
}

// An invalid colour means the style has none of its own, and defaultColor then falls back to the
// theme.
QColor LispLexer::style_color(LispStyle style, bool dark) {
  switch (style) {
    case LispStyle::Comment: return dark ? QColor(0x7f, 0xb0, 0x7f) : QColor(0x3f, 0x7f, 0x3f);
    case LispStyle::String: return dark ? QColor(0xe6, 0xa0, 0x6a) : QColor(0xa0, 0x40, 0x10);
    case LispStyle::Number: return dark ? QColor(0x9c, 0xc8, 0xff) : QColor(0x10, 0x50, 0xa0);
    case LispStyle::Keyword: return dark ? QColor(0xd0, 0x9c, 0xf0) : QColor(0x80, 0x20, 0x90);
    case LispStyle::Character: return dark ? QColor(0xe6, 0xa0, 0x6a) : QColor(0xa0, 0x40, 0x10);
    case LispStyle::Quote: return dark ? QColor(0xf0, 0x80, 0x80) : QColor(0xb0, 0x20, 0x20);
    default: return QColor();
  }
}

QColor LispLexer::defaultColor(int style) const {
  const QColor c = style_color(static_cast<LispStyle>(style), colors_.dark);
  if (c.isValid()) return c;
  // Parentheses are toned down from the text colour: in a dark theme a brightness of 255 drops to
  // about 196, in a light one the text colour is brightened instead.
  if (static_cast<LispStyle>(style) == LispStyle::Paren)
    return colors_.dark ? colors_.foreground.darker(130) : colors_.foreground.lighter(250);
  return colors_.foreground.isValid() ? colors_.foreground : QColor(Qt::black);
}

QColor LispLexer::defaultPaper(int) const {
  return colors_.background.isValid() ? colors_.background : QColor(Qt::white);
}

QFont LispLexer::defaultFont(int style) const {
  QFont f = font_;
  if (static_cast<LispStyle>(style) == LispStyle::Comment) f.setItalic(true);
  return f;
}

void LispLexer::set_theme(const ThemeColors& colors, const QFont& font) {
  // Stored first, because the default colour, paper and font functions called below read these
  // fields.
  colors_ = colors;
  font_ = font;
  setDefaultColor(defaultColor(0));
  setDefaultPaper(defaultPaper(0));
  setDefaultFont(font);
  for (int s = 0; s < static_cast<int>(LispStyle::Count); ++s) {
    setColor(defaultColor(s), s);
    setPaper(defaultPaper(s), s);
    setFont(defaultFont(s), s);
  }
}

void LispLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  // Restart at the beginning of the line, in the state the previous line ended in.
  const int line = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
  // Scan states are known only at line ends, so styling cannot begin in the middle of a line.
  start = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  // The first line has no predecessor and starts outside everything. A saved value of 1 means
  // inside a string, and 3 means inside block comments nested two deep.
  LispScanState state =
      line > 0 ? LispScanState::decode(static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1)))
               : LispScanState{};
  const QByteArray buffer = ed->bytes(start, end);
  // The length is capped at the requested range, so an extra byte at the end of the buffer, such
  // as a terminator, is not scanned. The view points into buffer, which must outlive it.
  const std::string_view text(buffer.constData(), std::min<std::size_t>(buffer.size(), end - start));
  std::vector<LispScanState> line_ends;
  const std::vector<LispToken> tokens = scan_lisp_tokens(text, state, &line_ends);
  // One styling call for the whole range: Scintilla works out what to repaint for each call,
  // which per token would take seconds for a large file.
  QByteArray styles(static_cast<int>(text.size()), '\0');
  for (const LispToken& t : tokens)
    std::fill(styles.begin() + t.start, styles.begin() + t.start + t.length, static_cast<char>(t.style));
  // Sets the position from which the next call applies its style bytes, so the two must stay in
  // this order.
  ed->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
  ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.constData());
  for (std::size_t k = 0; k < line_ends.size(); ++k)
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line + static_cast<int>(k), line_ends[k].encode());
}

}  // namespace ide
