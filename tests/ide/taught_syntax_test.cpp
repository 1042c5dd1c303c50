// One table of texts run through everything that scans the taught syntax: the shared scanner in
// its three encodings (UTF-8 for the colouring, UTF-16 for the indentation, code points for the
// interval scanner), the colouring, the indentation, the interval scanner and the real reader
// (the Lisp reader cannot call the C++ scanner, so it is held to the same boundaries here).
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/boundary.h"
#include "ide/lisp_indentation.h"
#include "ide/lisp_lexer.h"
#include "model/language/interval_scanner.h"
#include "model/language/syntax_scanner.h"

namespace {

using language::syntax::Piece;

struct Expected {
  Piece kind;
  const char* text;  // UTF-8
};

struct SyntaxCase {
  const char* text;
  std::vector<Expected> pieces;  // every piece but the blanks, in order
  std::vector<int> unclosed;     // character positions of the unclosed open parentheses
  bool taught;                   // the taught syntax reads it (else it refuses "|", "#\", quotes)
};

const std::vector<SyntaxCase>& cases() {
  using P = Piece;
  static const std::vector<SyntaxCase> all = {
      {"(defun součet (x) ; komentář (\n  (+ x 1))",
       {{P::OpenParenthesis, "("}, {P::Atom, "defun"}, {P::Atom, "součet"}, {P::OpenParenthesis, "("},
        {P::Atom, "x"}, {P::CloseParenthesis, ")"}, {P::LineComment, "; komentář ("}, {P::OpenParenthesis, "("},
        {P::Atom, "+"}, {P::Atom, "x"}, {P::Atom, "1"}, {P::CloseParenthesis, ")"}, {P::CloseParenthesis, ")"}},
       {},
       true},
      {"\"řetězec ( ; |# \\\" uvnitř\" a",
       {{P::String, "\"řetězec ( ; |# \\\" uvnitř\""}, {P::Atom, "a"}},
       {},
       true},
      {"#| vnější #| vnitřní |# stále ( |# (b)",
       {{P::BlockComment, "#| vnější #| vnitřní |# stále ( |#"}, {P::OpenParenthesis, "("}, {P::Atom, "b"},
        {P::CloseParenthesis, ")"}},
       {},
       true},
      {"(a \"dva\nřádky (\" #| x\n( y |# b)",
       {{P::OpenParenthesis, "("}, {P::Atom, "a"}, {P::String, "\"dva\nřádky (\""}, {P::BlockComment, "#| x\n( y |#"},
        {P::Atom, "b"}, {P::CloseParenthesis, ")"}},
       {},
       true},
      {"(nedokončená (forma \"s ( závorkou\"\n",
       {{P::OpenParenthesis, "("}, {P::Atom, "nedokončená"}, {P::OpenParenthesis, "("}, {P::Atom, "forma"},
        {P::String, "\"s ( závorkou\""}},
       {0, 13},
       true},
      {"(x \"neuzavřený ( řetězec",
       {{P::OpenParenthesis, "("}, {P::Atom, "x"}, {P::String, "\"neuzavřený ( řetězec"}},
       {0},
       true},
      {"|a (b| c", {{P::Atom, "|a (b|"}, {P::Atom, "c"}}, {}, false},
      {"(list #\\( #\\; #\\\" #\\č #\\Space)",
       {{P::OpenParenthesis, "("}, {P::Atom, "list"}, {P::Character, "#\\("}, {P::Character, "#\\;"},
        {P::Character, "#\\\""}, {P::Character, "#\\č"}, {P::Character, "#\\Space"}, {P::CloseParenthesis, ")"}},
       {},
       false},
      {"'(a 1.5 -3) #'car a\\ b",
       {{P::Prefix, "'"}, {P::OpenParenthesis, "("}, {P::Atom, "a"}, {P::Atom, "1.5"}, {P::Atom, "-3"},
        {P::CloseParenthesis, ")"}, {P::Prefix, "#'"}, {P::Atom, "car"}, {P::Atom, "a\\ b"}},
       {},
       false},
  };
  return all;
}

struct Found {
  Piece kind;
  std::string text;
  int start;  // in the scan's units
  int end;
  bool operator==(const Found& o) const { return kind == o.kind && text == o.text; }
};

std::string utf8_of(std::string_view s) { return std::string(s); }
std::string utf8_of(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size())).toStdString();
}
std::string utf8_of(std::u32string_view s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// The pieces but the blanks; the pieces of one comment or string (split at nesting changes)
// joined, as their boundaries are the comment's or string's.
template <class Char>
std::vector<Found> pieces_of(std::basic_string_view<Char> text) {
  std::vector<Found> out;
  language::syntax::ScanState state;
  language::syntax::scan_pieces(text, state, [&](Piece kind, int start, int end, const language::syntax::ScanState& inner) {
    if (kind == Piece::Blank) return;
    const std::string piece = utf8_of(text.substr(start, end - start));
    const bool continues = (kind == Piece::BlockComment && inner.comment_depth > 0) ||
                           (kind == Piece::String && inner.in_string && !out.empty() && out.back().end == start &&
                            out.back().kind == Piece::String);
    if (continues && !out.empty() && out.back().kind == kind && out.back().end == start) {
      out.back().text += piece;
      out.back().end = end;
    } else {
      out.push_back({kind, piece, start, end});
    }
  });
  return out;
}

std::vector<Found> expected_of(const SyntaxCase& c) {
  std::vector<Found> out;
  for (const Expected& e : c.pieces) out.push_back({e.kind, e.text, 0, 0});
  return out;
}

std::string lisp_string(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// Where the reader stops reading from START: the index after the datum, -1 for a refusal, -2 when
// the text ends inside the datum.
int reader_end(const std::string& text, int start, bool standard_syntax) {
  const std::string form = "(let ((*readtable* " + std::string(standard_syntax ? "(copy-readtable nil)" : "*minimal-readtable*") +
                           ")) (with-temp-package (nth-value 1 (try-read-from-string " + lisp_string(text) +
                           " :start " + std::to_string(start) + " :error-pos -1 :in-the-middle-pos -2))))";
  const embedded::CallResult r = embedded::eval_text(form, "MODEL");
  EXPECT_TRUE(r.ok()) << r.message;
  return r.ok() ? static_cast<int>(r.value().to_integer()) : -3;
}

ide::LispStyle style_of(Piece kind, const std::string& text) {
  using S = ide::LispStyle;
  switch (kind) {
    case Piece::LineComment:
    case Piece::BlockComment: return S::Comment;
    case Piece::String: return S::String;
    case Piece::Character: return S::Character;
    case Piece::Prefix: return S::Quote;
    case Piece::OpenParenthesis:
    case Piece::CloseParenthesis: return S::Paren;
    case Piece::Atom: return text == "1.5" || text == "-3" || text == "1" ? S::Number : S::Default;
    default: return S::Default;
  }
}

TEST(TaughtSyntax, EveryScannerFindsTheSameBoundaries) {
  for (const SyntaxCase& c : cases()) {
    SCOPED_TRACE(c.text);
    const std::string utf8 = c.text;
    const QString q = QString::fromUtf8(c.text);
    const std::u16string utf16(reinterpret_cast<const char16_t*>(q.utf16()), q.size());
    const std::u32string utf32 = language::decode_utf8(utf8);

    // The shared scanner, in each encoding: the same pieces.
    const std::vector<Found> bytes = pieces_of(std::string_view(utf8));
    const std::vector<Found> units = pieces_of(std::u16string_view(utf16));
    const std::vector<Found> points = pieces_of(std::u32string_view(utf32));
    EXPECT_EQ(bytes, expected_of(c));
    EXPECT_EQ(units, expected_of(c));
    ASSERT_EQ(points, expected_of(c));
    EXPECT_EQ(language::syntax::unclosed_parentheses(std::u32string_view(utf32)), c.unclosed);

    // The colouring: every byte of a piece in the piece's style.
    ide::LispScanState state;
    std::vector<ide::LispStyle> style_at(utf8.size(), ide::LispStyle::Count);
    for (const ide::LispToken& t : ide::scan_lisp_tokens(utf8, state))
      for (int k = t.start; k < t.start + t.length; ++k) style_at[k] = t.style;
    for (const Found& p : bytes)
      for (int k = p.start; k < p.end; ++k)
        ASSERT_EQ(static_cast<int>(style_at[k]), static_cast<int>(style_of(p.kind, p.text))) << p.text << " at " << k;

    // The indentation sees the same open parentheses: a line after a text that closes all it opens
    // starts at column 0, after an unclosed one further right.
    const int column = ide::lisp_indent_column(q + "\n", ide::LispIndentRules());
    if (c.unclosed.empty()) EXPECT_EQ(column, 0);
    else EXPECT_GT(column, 0);

    // The reader and the interval scanner end each datum where the scanner does; a text the taught
    // syntax refuses is read with the standard syntax, whose lexical rules are the scanner's.
    language::IntervalScanner intervals(utf32);
    std::vector<int> open;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const Found& p = points[k];
      int datum_end = -1;  // -2: the text ends inside it
      switch (p.kind) {
        case Piece::String:
          datum_end = p.text.back() == '"' && p.text.size() > 1 ? p.end : -2;
          break;
        case Piece::Atom:
        case Piece::Character:
          datum_end = p.end;
          break;
        case Piece::OpenParenthesis: {
          int depth = 0;
          datum_end = -2;
          for (std::size_t m = k; m < points.size(); ++m) {
            if (points[m].kind == Piece::OpenParenthesis) ++depth;
            if (points[m].kind == Piece::CloseParenthesis && --depth == 0) {
              datum_end = points[m].end;
              break;
            }
            if (points[m].kind == Piece::String && points[m].text.back() != '"') break;
          }
          break;
        }
        default:
          continue;  // comments and prefixes are no datum of their own
      }
      if (k > 0 && points[k - 1].kind == Piece::Prefix) continue;
      EXPECT_EQ(reader_end(utf8, p.start, !c.taught), datum_end) << "reader from " << p.text;
      if (!c.taught) continue;
      const language::ScanEntry entry = intervals.entry_at(p.start);
      if (datum_end == -2) {
        EXPECT_EQ(entry.kind, language::ScanEntry::Kind::InTheMiddle) << "interval scanner from " << p.text;
      } else {
        EXPECT_EQ(entry.kind, language::ScanEntry::Kind::Valid) << "interval scanner from " << p.text;
        EXPECT_EQ(entry.right, datum_end) << "interval scanner from " << p.text;
      }
    }
    // A comment before a datum is skipped by both to the same place.
    if (c.taught && points.size() > 1 && points[0].kind == Piece::BlockComment)
      EXPECT_EQ(intervals.entry_at(0).datum, points[1].start);
  }
}

TEST(TaughtSyntax, TheTaughtReaderRefusesWhatOnlyTheStandardSyntaxAllows) {
  // The scanner knows "|…|" and "#\" so that a file in another syntax is coloured and indented
  // right; the taught syntax refuses them where they start, and so does the interval scanner.
  for (const char* text : {"|a (b| c", "#\\( x", "'a"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reader_end(text, 0, false), -1);
    language::IntervalScanner intervals(language::decode_utf8(text));
    EXPECT_EQ(intervals.entry_at(0).kind, language::ScanEntry::Kind::Error);
  }
}

}  // namespace
