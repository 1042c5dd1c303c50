#pragma once
// How a Lisp editor indents a line: from the text before the line, the column its first form
// starts at. Inside a form headed by an operator with a recorded indentation, its first
// `arguments` arguments go to the operator's column plus `argument_indent` and the body to the
// operator's column plus `body_indent`; other forms align their arguments with the first argument
// (or with the operator when nothing follows it on its line); a list of data aligns with its first
// element.
#include <QHash>
#include <QString>
#include <optional>

namespace ide {

struct LispIndentRule {
  std::optional<int> arguments;  // none: arguments align as in a call
  int argument_indent = 0;
  int body_indent = 2;
};

// Keyed by the operator's name in upper case.
using LispIndentRules = QHash<QString, LispIndentRule>;

// The column of a line that follows `before` (the text from the start of the buffer or of the
// input up to the start of the line). Strings, comments and character names are skipped.
int lisp_indent_column(const QString& before, const LispIndentRules& rules);

// The current course's recorded rules.
LispIndentRules course_indent_rules();

// Whether a character belongs to a symbol's name (for double-click selection).
bool lisp_symbol_char_p(QChar c);

}  // namespace ide
