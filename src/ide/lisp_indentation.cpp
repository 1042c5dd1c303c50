/*
 * Works out a new line's column by replaying the text before it through the shared syntax scanner
 * while keeping a stack of the parentheses still open. Pieces advance a line and column counter,
 * and those that begin an element are noted in the innermost open list. When the text ends, the
 * top of the stack alone decides the column, helped by a rule table looked up by the operator's
 * upper-case name.
 */
#include "ide/lisp_indentation.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "model/language/syntax_scanner.h"
#include "model/language_elements.h"

namespace ide {
namespace {

struct OpenList {
  int column = 0;          // of the parenthesis
  int elements = 0;        // elements begun so far
  QString head;            // the first element when it is a symbol
  int first_column = -1;   // column of the first element
  int second_column = -1;  // column of the second element when it began on the first element's line
  int first_line = 0;      // line of the first element
};

}  // namespace

bool lisp_symbol_char_p(QChar c) {
  if (c.isLetterOrNumber()) return true;
  return QStringLiteral("-*+/<>=!?%&$_.:^~@[]{}").contains(c);
}

int lisp_indent_column(const QString& before, const LispIndentRules& rules) {
  using language::syntax::Piece;
  std::vector<OpenList> stack;
  int column = 0;
  int line = 0;
  bool prefixed = false;  // a quote prefix began the element that the next datum completes
  // Counts an element in the innermost list; at top level there is nothing to record. The second
  // element's column is kept only on the first element's line, so -1 later means nothing followed
  // the operator there.
  auto begin_element = [&](int at_column) {
    if (stack.empty()) return;
    OpenList& top = stack.back();
    ++top.elements;
    if (top.elements == 1) {
      top.first_column = at_column;
      top.first_line = line;
    } else if (top.elements == 2 && line == top.first_line) {
      top.second_column = at_column;
    }
  };
  const std::u16string_view text(reinterpret_cast<const char16_t*>(before.utf16()), before.size());
  language::syntax::ScanState state;
  language::syntax::scan_pieces(text, state, [&](Piece kind, int start, int end, const language::syntax::ScanState&) {
    const int start_column = column;
    // Only these kinds can span lines. After a break the column restarts: a blank of one line
    // break and two spaces gives column 2.
    if (kind == Piece::Blank || kind == Piece::String || kind == Piece::BlockComment || kind == Piece::Character) {
      const std::u16string_view piece = text.substr(start, end - start);
      const std::size_t last_break = piece.rfind(u'\n');
      if (last_break == std::u16string_view::npos) {
        column += end - start;
      } else {
        line += static_cast<int>(std::count(piece.begin(), piece.end(), u'\n'));
        column = static_cast<int>(piece.size() - last_break - 1);
      }
    } else {
      column += end - start;  // no line break inside
    }
    switch (kind) {
      case Piece::Blank:
      case Piece::LineComment:
      case Piece::BlockComment:
        return;
      case Piece::Prefix:
        // The quote mark's column is the element's column, and the flag stops the datum after it
        // from being counted again.
        if (!prefixed) begin_element(start_column);
        prefixed = true;
        return;
      case Piece::OpenParenthesis:
        if (!prefixed) begin_element(start_column);
        prefixed = false;
        stack.push_back(OpenList{start_column});
        return;
      case Piece::CloseParenthesis:
        prefixed = false;
        if (!stack.empty()) stack.pop_back();
        return;
      case Piece::String:
      case Piece::Character:
      case Piece::Atom: {
        // Tested before begin_element raises the count. A quoted atom, a string or a nested list
        // in first place leaves the head empty, which marks the list as data.
        const bool head = !prefixed && kind == Piece::Atom && !stack.empty() && stack.back().elements == 0;
        if (!prefixed) begin_element(start_column);
        prefixed = false;
        if (head) stack.back().head = before.mid(start, end - start).toUpper();
        return;
      }
    }
  });
  if (stack.empty()) return 0;
  const OpenList& top = stack.back();
  if (top.elements == 0) return top.column + 1;
  if (!top.head.isEmpty()) {
    const auto rule = rules.constFind(top.head);
    if (rule != rules.constEnd() && rule->arguments) {
      // The count includes the operator. After "(defun f" one argument is begun, fewer than 2, so
      // the next line goes to column 7; after "(defun f (x)" it goes to column 2.
      const int arguments_so_far = top.elements - 1;
      return top.column + (arguments_so_far < *rule->arguments ? rule->argument_indent : rule->body_indent);
    }
    return top.second_column >= 0 ? top.second_column : top.first_column;
  }
  return top.first_column;
}

LispIndentRules course_indent_rules() {
  // The usual conventions for the embedded system's own definition and binding forms; the
  // course's recorded indentations take precedence.
  static const std::pair<const char*, int> kStandard[] = {
      {"DEFUN", 2}, {"DEFMACRO", 2}, {"DEFMETHOD", 2}, {"LAMBDA", 1}, {"LET", 1}, {"LET*", 1}, {"FLET", 1},
      {"LABELS", 1}, {"MACROLET", 1}, {"WHEN", 1}, {"UNLESS", 1}, {"DOLIST", 1}, {"DOTIMES", 1}, {"DO", 2},
      {"BLOCK", 1}, {"CASE", 1}, {"ECASE", 1}, {"TYPECASE", 1}, {"HANDLER-CASE", 1}, {"UNWIND-PROTECT", 1},
      {"MULTIPLE-VALUE-BIND", 2}, {"DESTRUCTURING-BIND", 2}, {"DEFCLASS", 2}, {"PROGN", 0}};
  LispIndentRules rules;
  // The argument indent spans the parenthesis, the name and one space: 5 for LET.
  for (const auto& [name, count] : kStandard)
    rules.insert(name, LispIndentRule{count, 2 + static_cast<int>(qstrlen(name)), 2});
  // Must follow the standard entries, because insert replaces an entry with the same key.
  for (const model::IndentationRule& r : model::indentation_rules())
    rules.insert(QString::fromStdString(r.name).toUpper(), LispIndentRule{r.arguments, r.argument_indent, r.body_indent});
  return rules;
}

}  // namespace ide
