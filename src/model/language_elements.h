#pragma once
// The language elements of the current course as the windows see them: rows of texts and sort keys
// for the browser, the details text as pieces with faces, and the commands on elements (trace,
// untrace, undefine, find source) and the indentation of the course's forms.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/handle.h"

namespace model {

// The browser's columns, in order.
enum class ElementColumn { Traced, Name, Kind, Lecture, Source };
constexpr int kElementColumnCount = 5;

struct ElementRow {
  Handle element;
  std::string key;  // equal for the same element whenever it is listed again
  std::string texts[kElementColumnCount];
  long long traced_sort_key = 1;
  std::string sort_keys[kElementColumnCount];  // the traced one empty: it sorts by number
  bool lisp_source = false;                     // defined in a ".lisp" file
  bool lecture_number = false;                  // belongs to a lecture
  bool traceable = false;
  bool traced = false;
  bool can_undefine = false;
  std::string title;  // LE-TITLE
};

// Every element of the current course's package; none without a course.
std::vector<ElementRow> course_elements();
// The elements of the named symbol of the course package (none when it is not accessible there).
std::vector<ElementRow> symbol_elements(const std::string& name);
// The rows of the given elements again (their traced state may have changed).
std::vector<ElementRow> element_rows(const std::vector<Handle>& elements);

enum class DetailsFace { None, Base, DocType, SectionTitle, FunctionDoc, VariableDoc, SpecialOpDoc, ClassDoc };
struct DetailsPiece {
  std::string text;
  DetailsFace face = DetailsFace::None;
};
// The details text of the elements, one block each; a block that fails ends with the error's text.
std::vector<DetailsPiece> details_text(const std::vector<Handle>& elements);

// Traces the traceable untraced elements (trace true) or untraces the traced ones.
void trace_elements(const std::vector<Handle>& elements, bool trace);

struct UndefineResult {
  std::vector<Handle> kept;           // the elements that may not be undefined
  std::vector<std::string> warnings;  // warnings signalled while undefining
  std::string error;                  // an error that stopped it, empty otherwise
};
UndefineResult undefine_elements(const std::vector<Handle>& elements);

// Where an element defined in a ".lisp" file is: the file and the interval of its definition as
// it was evaluated.
struct ElementSource {
  Handle element;
  std::string path;
  std::optional<std::pair<int, int>> interval;
};
std::optional<ElementSource> element_source(const Handle& element);
// The element's definition form in `text` (an editor's current text, edited since), as character
// offsets: the form nearest `near` when there are several; none when the text holds none.
std::optional<std::pair<int, int>> definition_in_text(const Handle& element, const std::string& text,
                                                      std::optional<int> near);

// How forms headed by an operator indent: the first `arguments` arguments by `argument_indent`
// columns, the rest (the body) by `body_indent`; no count: arguments align.
struct IndentationRule {
  std::string name;
  std::optional<int> arguments;
  int argument_indent = 0;
  int body_indent = 2;
};
std::vector<IndentationRule> indentation_rules();

}  // namespace model
