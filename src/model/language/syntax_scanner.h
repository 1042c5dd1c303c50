#pragma once
// The lexical pieces of the taught syntax, found once for everyone who scans it: the interval
// scanner (character positions), the editor's colouring (UTF-8 bytes) and indentation (UTF-16
// units). Blanks, ";" line comments, nested "#|" block comments, strings with backslash escapes,
// "#\" character names, parentheses, quote prefixes and atoms, whose "|…|" and "\" escapes keep
// terminating characters inside them. Every character that matters to the syntax is ASCII and
// every unit of a longer character is a constituent, so one template serves all three encodings.
// A scan can stop and resume at any line end: the state says whether it is inside a string or how
// deep inside block comments. The unclosed open parentheses at the end are known from the pieces
// (OpenParenthesis without its CloseParenthesis), so the place where an unfinished form starts can
// be told.
#include <string_view>
#include <vector>

namespace language::syntax {

enum class Piece {
  Blank,            // a run of whitespace
  LineComment,      // from ";" to the line end (the line break is not part of it)
  BlockComment,     // "#|" ... "|#": one piece per nesting change, so every line end has its depth
  String,           // the opening quote to the closing one; a piece of a string open at a line end
  Character,        // "#\" and the character's name: #\( #\Space #\č
  OpenParenthesis,  // "("
  CloseParenthesis, // ")"
  Prefix,           // ' ` , ,@ #'
  Atom              // a symbol, a number or another "#" form's text, escapes included
};

// Where a scan stands between pieces: inside nothing, a string, or block comments of some depth.
struct ScanState {
  bool in_string = false;
  int comment_depth = 0;
  bool operator==(const ScanState&) const = default;
};

template <class Char>
constexpr bool whitespace_p(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters that end an atom of the standard syntax (outside its escapes).
template <class Char>
constexpr bool terminating_p(Char c) {
  return whitespace_p(c) || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';' || c == '`' || c == ',';
}

// The position of the line break that ends a ";" comment at START (or the text's end).
template <class Char>
constexpr int line_comment_end(std::basic_string_view<Char> text, int start) {
  const int n = static_cast<int>(text.size());
  int i = start;
  while (i < n && text[i] != '\n') ++i;
  return i;
}

// Inside a string at START: the position after the closing quote, or -1 when the text ends first.
template <class Char>
constexpr int string_end(std::basic_string_view<Char> text, int start) {
  const int n = static_cast<int>(text.size());
  for (int i = start; i < n;) {
    if (text[i] == '"') return i + 1;
    i += text[i] == '\\' ? 2 : 1;
  }
  return -1;
}

// Inside block comments DEPTH deep at START: the position after the next "#|" or "|#", with DEPTH
// changed by it, or the text's end with DEPTH unchanged.
template <class Char>
constexpr int block_comment_step(std::basic_string_view<Char> text, int start, int& depth) {
  const int n = static_cast<int>(text.size());
  for (int i = start; i + 1 < n; ++i) {
    if (text[i] == '|' && text[i + 1] == '#') {
      --depth;
      return i + 2;
    }
    if (text[i] == '#' && text[i + 1] == '|') {
      ++depth;
      return i + 2;
    }
  }
  return n;
}

// A block comment opening at START ("#|"): the position after its closing "|#", or -1.
template <class Char>
constexpr int block_comment_end(std::basic_string_view<Char> text, int start) {
  const int n = static_cast<int>(text.size());
  int depth = 1;
  int i = start + 2;
  while (i < n) {
    i = block_comment_step(text, i, depth);
    if (depth == 0) return i;
  }
  return -1;
}

// Whether a code unit continues a character begun by an earlier unit (UTF-8 or UTF-16).
template <class Char>
constexpr bool continuation_unit_p(Char c) {
  if constexpr (sizeof(Char) == 1) return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  else if constexpr (sizeof(Char) == 2) return c >= 0xDC00 && c <= 0xDFFF;
  else return false;
}

// The end of a "#\" character name at START: the character itself may be a terminating one.
template <class Char>
constexpr int character_end(std::basic_string_view<Char> text, int start) {
  const int n = static_cast<int>(text.size());
  int i = start + 3;
  while (i < n && continuation_unit_p(text[i])) ++i;
  while (i < n && !terminating_p(text[i])) ++i;
  return i;
}

// The end of an atom at START: terminating characters inside "|…|" or after "\" belong to it.
// A "|" escape ends at the line end, so that a scan resumed at a line start agrees with one from
// the top (the reader of the taught syntax refuses "|" anyway).
template <class Char>
constexpr int atom_end(std::basic_string_view<Char> text, int start) {
  const int n = static_cast<int>(text.size());
  int i = start;
  bool escaped = false;
  while (i < n && (escaped ? text[i] != '\n' : !terminating_p(text[i]))) {
    if (text[i] == '|') escaped = !escaped;
    else if (text[i] == '\\' && i + 1 < n && text[i + 1] != '\n') ++i;
    ++i;
  }
  return i < n ? i : n;
}

// Calls PIECE(kind, start, end, inner) for every piece of TEXT in order, without gaps, starting in
// STATE, which becomes the state at the end. INNER is the state inside the piece: the one that
// holds at each line break within it.
template <class Char, class OnPiece>
void scan_pieces(std::basic_string_view<Char> text, ScanState& state, OnPiece&& piece) {
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    if (state.in_string) {
      const int end = string_end(text, i);
      const ScanState inner = state;
      if (end >= 0) state.in_string = false;
      piece(Piece::String, i, end >= 0 ? end : n, inner);
      i = end >= 0 ? end : n;
      continue;
    }
    if (state.comment_depth > 0) {
      const ScanState inner = state;
      const int end = block_comment_step(text, i, state.comment_depth);
      piece(Piece::BlockComment, i, end, inner);
      i = end;
      continue;
    }
    const Char c = text[i];
    const ScanState here = state;
    if (whitespace_p(c)) {
      int j = i + 1;
      while (j < n && whitespace_p(text[j])) ++j;
      piece(Piece::Blank, i, j, here);
      i = j;
    } else if (c == ';') {
      const int j = line_comment_end(text, i);
      piece(Piece::LineComment, i, j, here);
      i = j;
    } else if (c == '"') {
      state.in_string = true;
      const int end = string_end(text, i + 1);
      if (end >= 0) state.in_string = false;
      piece(Piece::String, i, end >= 0 ? end : n, ScanState{true, 0});
      i = end >= 0 ? end : n;
    } else if (c == '(') {
      piece(Piece::OpenParenthesis, i, i + 1, here);
      ++i;
    } else if (c == ')') {
      piece(Piece::CloseParenthesis, i, i + 1, here);
      ++i;
    } else if (c == '\'' || c == '`') {
      piece(Piece::Prefix, i, i + 1, here);
      ++i;
    } else if (c == ',') {
      const int len = i + 1 < n && text[i + 1] == '@' ? 2 : 1;
      piece(Piece::Prefix, i, i + len, here);
      i += len;
    } else if (c == '#' && i + 1 < n && text[i + 1] == '|') {
      state.comment_depth = 1;
      piece(Piece::BlockComment, i, i + 2, here);
      i += 2;
    } else if (c == '#' && i + 1 < n && text[i + 1] == '\'') {
      piece(Piece::Prefix, i, i + 2, here);
      i += 2;
    } else if (c == '#' && i + 2 < n && text[i + 1] == '\\') {
      const int j = character_end(text, i);
      piece(Piece::Character, i, j, here);
      i = j;
    } else {
      const int j = atom_end(text, i);
      piece(Piece::Atom, i, j, here);
      i = j;
    }
  }
}

// The positions of the open parentheses that TEXT leaves unclosed, outermost first: where the
// unfinished forms start.
template <class Char>
std::vector<int> unclosed_parentheses(std::basic_string_view<Char> text) {
  std::vector<int> open;
  ScanState state;
  scan_pieces(text, state, [&](Piece kind, int start, int, const ScanState&) {
    if (kind == Piece::OpenParenthesis) open.push_back(start);
    else if (kind == Piece::CloseParenthesis && !open.empty()) open.pop_back();
  });
  return open;
}

}  // namespace language::syntax
