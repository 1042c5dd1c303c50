#include "ide/lisp_indentation.h"

#include <vector>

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
  std::vector<OpenList> stack;
  int column = 0;
  int line = 0;
  const int n = static_cast<int>(before.size());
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
  auto pass = [&](QChar skipped) {  // a character inside a string or a block comment
    if (skipped == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  };
  for (int i = 0; i < n; ++i) {
    const QChar c = before[i];
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (c == ';') {  // a comment to the end of the line
      while (i + 1 < n && before[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      begin_element(column);
      ++column;
      for (++i; i < n && before[i] != '"'; ++i) {
        if (before[i] == '\\' && i + 1 < n) {
          ++i;
          ++column;
        }
        pass(before[i]);
      }
      ++column;
      continue;
    }
    if (c == '#' && i + 1 < n && before[i + 1] == '|') {  // a block comment
      for (i += 2; i + 1 < n && !(before[i] == '|' && before[i + 1] == '#'); ++i) pass(before[i]);
      ++i;
      column += 2;
      continue;
    }
    if (c == '(') {
      begin_element(column);
      stack.push_back(OpenList{column});
      ++column;
      continue;
    }
    if (c == ')') {
      if (!stack.empty()) stack.pop_back();
      ++column;
      continue;
    }
    if (c.isSpace()) {
      ++column;
      continue;
    }
    if (c == '\'' || c == '`' || c == ',') {  // a prefix: the element starts at it, the datum follows
      begin_element(column);
      ++column;
      // The prefixed datum is the same element.
      while (i + 1 < n && (before[i + 1] == '\'' || before[i + 1] == '`' || before[i + 1] == ',' || before[i + 1] == '@')) {
        ++i;
        ++column;
      }
      if (i + 1 < n && before[i + 1] == '(') {
        ++i;
        stack.push_back(OpenList{column});
        ++column;
        continue;
      }
      if (i + 1 < n && !before[i + 1].isSpace()) {
        for (++i; i < n && !before[i].isSpace() && before[i] != '(' && before[i] != ')' && before[i] != '"'; ++i) ++column;
        --i;
      }
      continue;
    }
    // An atom: a symbol, a number, a character name (#\x, #\( ...).
    const int start_column = column;
    const int start = i;
    if (c == '#' && i + 2 < n && before[i + 1] == '\\') {
      i += 2;
      column += 3;
    } else {
      ++column;
    }
    while (i + 1 < n && !before[i + 1].isSpace() && before[i + 1] != '(' && before[i + 1] != ')' &&
           before[i + 1] != '"' && before[i + 1] != ';') {
      ++i;
      ++column;
    }
    const bool first = !stack.empty() && stack.back().elements == 0;
    begin_element(start_column);
    if (first) stack.back().head = before.mid(start, i - start + 1).toUpper();
  }
  if (stack.empty()) return 0;
  const OpenList& top = stack.back();
  if (top.elements == 0) return top.column + 1;
  if (!top.head.isEmpty()) {
    const auto rule = rules.constFind(top.head);
    if (rule != rules.constEnd() && rule->arguments) {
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
  for (const auto& [name, count] : kStandard)
    rules.insert(name, LispIndentRule{count, 2 + static_cast<int>(qstrlen(name)), 2});
  for (const model::IndentationRule& r : model::indentation_rules())
    rules.insert(QString::fromStdString(r.name).toUpper(), LispIndentRule{r.arguments, r.argument_indent, r.body_indent});
  return rules;
}

}  // namespace ide
