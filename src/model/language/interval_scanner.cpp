/*
 * Predicts, without calling the Lisp reader, what reading from an offset of a text would give: an
 * expression with its interval, an error, unfinished input or the end of the text. entry_at passes
 * blanks and comments with skip and then measures the expression with datum, which recurses
 * through scan_datum and scan_list. Both steps store their results per offset, so entries can scan
 * from many starting points and share the work; this relies on the text not changing after
 * construction. Results that the rules here cannot settle are marked uncertain for the reader to
 * confirm.
 */
#include "model/language/interval_scanner.h"

#include <utility>

#include "model/language/syntax_scanner.h"


namespace language {

namespace {

// Tokens are runs of Constituent characters; each other class ends one. Unusual covers control
// characters, whose reading is only guessed and marked uncertain.
enum class CharClass { Constituent, Whitespace, Terminating, Unusual };

CharClass char_class(char32_t c) {
  // Everything beyond ASCII belongs to a token, even a no-break space.
  if (c >= 128) return CharClass::Constituent;
  switch (c) {
    case U' ': case U'\t': case U'\n': case U'\r': case U'\f':
      return CharClass::Whitespace;
    // The colon is in this group, so "a:b" ends its first token after "a" and the colon then scans
    // as an error. "#" is not, so "a#b" is one token.
    case U'(': case U')': case U'"': case U';': case U'\'': case U',': case U'`': case U':':
    case U'\\': case U'|':
      return CharClass::Terminating;
    default:
      return (c < 32 || c == 127) ? CharClass::Unusual : CharClass::Constituent;
  }
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

char32_t upcase(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

// Sub-characters of "#" that the minimal syntax refuses (letters in either case).
bool refused_dispatch(char32_t c) {
  switch (upcase(c)) {
    case U'#': case U'=': case U'\'': case U'+': case U'-': case U'.': case U':': case U'P':
    case U'S': case U'\\':
      return true;
    default:
      return false;
  }
}

// Whether a token that may be a number reads: only dots and a ratio with a zero denominator
// fail; a float exponent is left to the reader (the value may overflow).
enum class TokenKind { Valid, Error, AskReader };

// Examples: "1/2" is Valid, "1/0" and "..." are Error, "1e5" is Valid and "1e99" is AskReader. The
// range must not be empty, or it would count as all dots.
TokenKind number_token_kind(const std::u32string& t, int start, int end) {
  bool all_dots = true;
  for (int i = start; i < end; ++i) all_dots = all_dots && t[i] == U'.';
  if (all_dots) return TokenKind::Error;
  int i = start;
  if (i < end && (t[i] == U'+' || t[i] == U'-')) ++i;
  int digits = 0;
  while (i < end && is_digit(t[i])) ++i, ++digits;
  bool any_digit = digits > 0;
  if (digits > 0 && i < end && t[i] == U'/') {
    ++i;
    int denominator = 0;
    bool nonzero = false;
    while (i < end && is_digit(t[i])) nonzero = nonzero || t[i] != U'0', ++i, ++denominator;
    // Decides only when the ratio fills the whole token; "1/0x" falls through and is not treated
    // as a zero denominator.
    if (i == end && denominator > 0) return nonzero ? TokenKind::Valid : TokenKind::Error;
  }
  // A float exponent: a small one with a short mantissa always reads; a large one may
  // overflow, and the reader decides.
  int marker = -1;
  for (int j = start; j < end; ++j) {
    any_digit = any_digit || is_digit(t[j]);
    switch (t[j]) {
      case U'e': case U'E': case U's': case U'S': case U'f': case U'F': case U'd': case U'D':
      case U'l': case U'L':
        if (marker < 0) marker = j;
        break;
      default:
        break;
    }
  }
  // Without an exponent letter or without a digit the token cannot be a float with an exponent, so
  // nothing can overflow.
  if (marker < 0 || !any_digit) return TokenKind::Valid;
  int mantissa_digits = 0;
  for (int j = start; j < marker; ++j) mantissa_digits += is_digit(t[j]) ? 1 : 0;
  int j = marker + 1;
  if (j < end && (t[j] == U'+' || t[j] == U'-')) ++j;
  int exponent = 0, exponent_digits = 0;
  // Stopping after four digits keeps the int from overflowing. A longer exponent leaves j short of
  // the end, and the token goes to the reader.
  for (; j < end && is_digit(t[j]) && exponent_digits < 4; ++j, ++exponent_digits)
    exponent = exponent * 10 + static_cast<int>(t[j] - U'0');
  if (j == end && exponent_digits > 0 && exponent <= 30 && mantissa_digits <= 20)
    return TokenKind::Valid;
  return TokenKind::AskReader;
}

// Lists nested deeper than this are left to the reader, so the scan never exhausts the stack.
constexpr int kMaxDepth = 2000;

}  // namespace

// Members are initialised in their order of declaration, so text_ must be declared before the two
// tables that take its size. The extra slot makes the offset just past the last character a valid
// index.
IntervalScanner::IntervalScanner(std::u32string text)
    : text_(std::move(text)), skips_(text_.size() + 1, kUnknown), datums_(text_.size() + 1) {}

int IntervalScanner::next_line_start(int start) const {
  const int end = syntax::line_comment_end(std::u32string_view(text_), start);
  // Steps over the newline; on a last line without one it stays at the end of the text.
  return end < length() ? end + 1 : end;
}

int IntervalScanner::block_comment_end(int start) const {
  return syntax::block_comment_end(std::u32string_view(text_), start);
}

// Returns the offset of the next character that is neither blank nor comment, the text's length if
// there is none, or kMiddle inside an unclosed block comment. `start` may equal the length but not
// exceed it.
int IntervalScanner::skip(int start) {
  const int n = length();
  // A member buffer, reused to avoid an allocation on each call. This works because skip does not
  // call itself.
  std::vector<int>& visited = visited_;
  visited.clear();
  int i = start;
  int result;
  for (;;) {
    if (skips_[i] != kUnknown) {
      result = skips_[i];
      break;
    }
    visited.push_back(i);
    if (i >= n) {
      result = n;
      break;
    }
    char32_t c = text_[i];
    if (char_class(c) == CharClass::Whitespace) {
      ++i;
    } else if (c == U';') {
      i = next_line_start(i);
    } else if (c == U'#' && i + 1 < n && text_[i + 1] == U'|') {
      int end = block_comment_end(i);
      if (end < 0) {
        result = kMiddle;
        break;
      }
      i = end;
    } else {
      result = i;
      break;
    }
  }
  // Every offset passed on the way has the same answer. For "  a", skip(0) stores 2 for offsets 0,
  // 1 and 2, so skip(1) afterwards returns at once.
  for (int v : visited) skips_[v] = result;
  return result;
}

int IntervalScanner::token_end(int start) const {
  const int n = length();
  int i = start;
  while (i < n && char_class(text_[i]) == CharClass::Constituent) ++i;
  return i;
}

IntervalScanner::Datum IntervalScanner::datum(int start) {
  // The reference stays valid during the recursion because datums_ is not resized. Nested calls
  // start at larger offsets, so a datum never waits for its own result.
  Datum& memo = datums_[start];
  if (!memo.known) {
    Datum d = scan_datum(start);
    d.known = true;
    datums_[start] = d;
  }
  return datums_[start];
}

// `start` lies just after the opening parenthesis; allow_dot is false for vectors. One uncertain
// element makes the whole list uncertain.
IntervalScanner::Datum IntervalScanner::scan_list(int start, bool allow_dot) {
  using K = ScanEntry::Kind;
  const int n = length();
  bool uncertain = false;
  int elements = 0;
  int i = start;
  for (;;) {
    int r = skip(i);
    if (r == kMiddle || r >= n) return {K::InTheMiddle, -1, uncertain};
    char32_t c = text_[r];
    if (c == U')') return {K::Valid, r + 1, uncertain};
    // Only a dot standing alone as a token counts: "(a .5)" holds two ordinary elements. "(a . b)"
    // is valid, while "( . b)", "(a . )" and "(a . b c)" are errors.
    if (c == U'.' && token_end(r) == r + 1) {
      // A dotted pair: exactly one datum between the dot and the closing parenthesis.
      if (!allow_dot || elements == 0) return {K::Error, -1, uncertain};
      int d = skip(r + 1);
      if (d == kMiddle || d >= n) return {K::InTheMiddle, -1, uncertain};
      if (text_[d] == U')') return {K::Error, -1, uncertain};
      Datum tail = datum(d);
      uncertain = uncertain || tail.uncertain;
      if (tail.kind != K::Valid) return {tail.kind, -1, uncertain};
      int e = skip(tail.end);
      if (e == kMiddle || e >= n) return {K::InTheMiddle, -1, uncertain};
      if (text_[e] == U')') return {K::Valid, e + 1, uncertain};
      return {K::Error, -1, uncertain};
    }
    Datum element = datum(r);
    uncertain = uncertain || element.uncertain;
    // The first element that is not valid decides for the list, so an unclosed string inside it
    // makes the list unfinished as well, not wrong.
    if (element.kind != K::Valid) return {element.kind, -1, uncertain};
    ++elements;
    i = element.end;
  }
}

IntervalScanner::Datum IntervalScanner::scan_datum(int start) {
  using K = ScanEntry::Kind;
  // Counts the nested scans on this thread; the guard lowers it again on each of the many returns
  // below.
  static thread_local int depth = 0;
  struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
  } guard;
  if (depth > kMaxDepth) return {K::Error, -1, true};

  const int n = length();
  char32_t c = text_[start];
  if (c == U'(') return scan_list(start + 1, true);
  if (c == U')') return {K::Error, -1, false};
  if (c == U'"') {
    const int end = syntax::string_end(std::u32string_view(text_), start + 1);
    // An unclosed string is unfinished input, which more typing can complete.
    return end >= 0 ? Datum{K::Valid, end, false} : Datum{K::InTheMiddle, -1, false};
  }
  CharClass cls = char_class(c);
  if (cls == CharClass::Terminating) return {K::Error, -1, false};  // a refused character
  if (cls == CharClass::Unusual) return {K::Valid, token_end(start + 1), true};
  if (c == U'#') {
    int i = start + 1;
    while (i < n && is_digit(text_[i])) ++i;
    if (i >= n) return {K::InTheMiddle, -1, false};
    char32_t sub = text_[i];
    // Only a plain "#(" is scanned as a vector. With a length, as in "#3(a b)", the form reaches
    // the default case below and is left to the reader.
    if (sub == U'(' && i == start + 1) return scan_list(i + 1, false);
    if (refused_dispatch(sub)) return {K::Error, -1, false};
    // Other dispatch forms: a guess that the reader confirms.
    switch (upcase(sub)) {
      // These take the datum that follows: "#c(1 2)" ends where "(1 2)" ends. Its contents are not
      // checked here, hence always uncertain.
      case U'A': case U'C': {
        int d = skip(i + 1);
        if (d == kMiddle || d >= n) return {K::InTheMiddle, -1, true};
        Datum inner = datum(d);
        return {inner.kind, inner.end, true};
      }
      case U'X': case U'B': case U'O': case U'R': case U'*':
        return {K::Valid, token_end(i + 1), true};
      default:
        return {K::Error, -1, true};
    }
  }
  int end = token_end(start);
  // Tokens beginning otherwise cannot be numbers and are accepted as symbols without a closer
  // look.
  if (is_digit(c) || c == U'+' || c == U'-' || c == U'.' || c == U'^' || c == U'_') {
    switch (number_token_kind(text_, start, end)) {
      case TokenKind::Valid: return {K::Valid, end, false};
      case TokenKind::Error: return {K::Error, -1, false};
      case TokenKind::AskReader: return {K::Valid, end, true};
    }
  }
  return {K::Valid, end, false};
}

ScanEntry IntervalScanner::entry_at(int start) {
  using K = ScanEntry::Kind;
  ScanEntry entry;
  entry.left = start;
  int r = skip(start);
  if (r == kMiddle) {
    entry.kind = K::InTheMiddle;
  } else if (r >= length()) {
    entry.kind = K::EndOfText;
  } else {
    Datum d = datum(r);
    entry.kind = d.kind;
    entry.uncertain = d.uncertain;
    // For "  ab" scanned from 0, left is 0, datum 2 and right 4. The last two are set only for a
    // valid expression.
    if (d.kind == K::Valid) {
      entry.right = d.end;
      entry.datum = r;
    }
  }
  return entry;
}

std::vector<ScanEntry> IntervalScanner::entries(ScanStep step, int from) {
  std::vector<ScanEntry> out;
  const int n = length();
  int start = from;
  while (start < n) {
    ScanEntry e = entry_at(start);
    out.push_back(e);
    switch (step) {
      case ScanStep::Line:
        start = next_line_start(start);
        break;
      case ScanStep::Character:
        ++start;
        break;
      case ScanStep::Expression:
        // Going on needs an end that can be relied on, so the walk stops at the first entry that
        // is not certainly valid. That entry is already in the result.
        if (e.kind != ScanEntry::Kind::Valid || e.uncertain) return out;
        start = e.right;
        break;
    }
  }
  return out;
}

// Each byte that does not start a complete sequence becomes one U+FFFD and decoding resumes at the
// next byte, so a sequence cut off after E2 82 gives two of them. C3 A9 gives U+00E9: 3 shifted
// left by six bits, plus 0x29.
std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t cp;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      // The bounds test comes first, so a sequence cut off by the end of the string is not read
      // past it.
      if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace language
