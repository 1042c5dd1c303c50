/*
 * Fetches what the windows show about language elements by calling Lisp functions and copying
 * their list answers into plain structs. Handles are turned into Lisp values on the way in and
 * made from Lisp values on the way out. The functions that list elements all go through the same
 * row conversion. A failed call does not throw here: it yields an empty answer, or the error's
 * text where the result has room for it.
 */
#include "model/language_elements.h"

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

using embedded::Value;

// A failed call and an empty answer look the same to the caller: both give an empty vector.
std::vector<Value> call_items(std::string_view name, const std::vector<Value>& args = {}) {
  embedded::CallResult r = call_lisp("MODEL", name, args);
  if (!r.ok()) return {};
  return embedded::list_elements(r.value());
}

std::string text_of(const Value& v) { return v.is_string() ? v.to_utf8() : std::string(); }

std::vector<Value> values_of(const std::vector<Handle>& handles) {
  std::vector<Value> out;
  out.reserve(handles.size());
  for (const Handle& h : handles) out.push_back(HandleAccess::value(h));
  return out;
}

// Takes a Lisp list of elements and asks Lisp for all their rows in a single call, so the number
// of calls does not grow with the number of elements.
std::vector<ElementRow> rows_of(const Value& elements) {
  std::vector<ElementRow> rows;
  embedded::CallResult result = call_lisp("MODEL", "LEV-ELEMENT-ROWS", {elements});
  if (!result.ok()) return rows;
  const std::vector<Value> list = embedded::list_elements(result.value());
  rows.reserve(list.size());
  // Each row's fields are read in place: a held value per field would cost more than the row.
  for (const Value& f : list) {
    // The highest index read below is 17, so a shorter row is dropped whole. The result can
    // therefore hold fewer rows than there were elements; match rows by key or handle, not by
    // position.
    if (f.length() < 18) continue;
    ElementRow r;
    r.element = HandleAccess::make(f.item(0));
    r.key = f.string_at(1);
    for (int c = 0; c < kElementColumnCount; ++c) r.texts[c] = f.string_at(2 + c);
    r.traced_sort_key = f.integer_at(7, 1);
    // With five columns the texts take items 2 to 6, the numeric key of the traced column item 7,
    // and the string keys of columns 1 to 4 items 8 to 11, so the flags start at 12. A new column
    // shifts every later index.
    for (int c = 1; c < kElementColumnCount; ++c) r.sort_keys[c] = f.string_at(7 + c);
    r.lisp_source = f.true_at(12);
    r.lecture_number = f.true_at(13);
    r.traceable = f.true_at(14);
    r.traced = f.true_at(15);
    r.can_undefine = f.true_at(16);
    r.title = f.string_at(17);
    rows.push_back(std::move(r));
  }
  return rows;
}

// NIL or a non-symbol means no face, while a symbol not listed here falls back to Base, so a face
// name added on the Lisp side still shows as ordinary text.
DetailsFace face_of(const Value& v) {
  if (!v.is_symbol() || v.is_nil()) return DetailsFace::None;
  const std::string name = v.to_utf8();
  if (name == "BASE") return DetailsFace::Base;
  if (name == "DOC-TYPE") return DetailsFace::DocType;
  if (name == "SECTION-TITLE") return DetailsFace::SectionTitle;
  if (name == "FUNCTION-DOC") return DetailsFace::FunctionDoc;
  if (name == "VARIABLE-DOC") return DetailsFace::VariableDoc;
  if (name == "SPECIAL-OP-DOC") return DetailsFace::SpecialOpDoc;
  if (name == "CLASS-DOC") return DetailsFace::ClassDoc;
  return DetailsFace::Base;
}

}  // namespace

std::vector<ElementRow> course_elements() {
  embedded::CallResult r = call_lisp("MODEL", "LEV-COURSE-ELEMENTS");
  return r.ok() ? rows_of(r.value()) : std::vector<ElementRow>{};
}

std::vector<ElementRow> symbol_elements(const std::string& name) {
  embedded::CallResult r = call_lisp("MODEL", "LEV-SYMBOL-ELEMENTS", {embedded::make_string(name)});
  return r.ok() ? rows_of(r.value()) : std::vector<ElementRow>{};
}

// Builds fresh rows from the handles, so a changed state shows up only in the returned rows, not
// in those the caller already holds.
std::vector<ElementRow> element_rows(const std::vector<Handle>& elements) {
  return rows_of(embedded::make_list(values_of(elements)));
}

std::vector<DetailsPiece> details_text(const std::vector<Handle>& elements) {
  std::vector<DetailsPiece> pieces;
  embedded::CallResult r = call_lisp("MODEL", "LEV-DETAILS-PIECES", {embedded::make_list(values_of(elements))});
  // The error's message becomes the only piece, so the details show why there is no text instead
  // of staying empty.
  if (!r.ok()) return {DetailsPiece{r.message, DetailsFace::Base}};
  for (const Value& piece : embedded::list_elements(r.value())) {
    const std::vector<Value> f = embedded::list_elements(piece);
    if (f.size() == 2) pieces.push_back(DetailsPiece{text_of(f[0]), face_of(f[1])});
  }
  return pieces;
}

void trace_elements(const std::vector<Handle>& elements, bool trace) {
  call_lisp("MODEL", "LEV-TRACE-ELEMENTS", {embedded::make_list(values_of(elements)), embedded::make_bool(trace)});
}

UndefineResult undefine_elements(const std::vector<Handle>& elements) {
  UndefineResult result;
  embedded::CallResult r = call_lisp("MODEL", "LEV-UNDEFINE-ELEMENTS", {embedded::make_list(values_of(elements))});
  if (!r.ok()) {
    result.error = r.message;
    // Without an answer there is no telling which elements were refused, so all of them are
    // reported as kept, next to the error.
    result.kept = elements;
    return result;
  }
  const std::vector<Value> parts = embedded::list_elements(r.value());
  if (parts.size() == 2) {
    for (const Value& e : embedded::list_elements(parts[0])) result.kept.push_back(HandleAccess::make(e));
    for (const Value& w : embedded::list_elements(parts[1])) result.warnings.push_back(text_of(w));
  }
  return result;
}

std::optional<ElementSource> element_source(const Handle& element) {
  embedded::CallResult r = call_lisp("MODEL", "LEV-ELEMENT-SOURCE", {HandleAccess::value(element)});
  if (!r.ok() || r.value().is_nil()) return std::nullopt;
  const std::vector<Value> f = embedded::list_elements(r.value());
  if (f.size() != 3) return std::nullopt;
  ElementSource source{element, text_of(f[0]), std::nullopt};
  // An interval needs both bounds; if either is not an integer, the path is still returned, just
  // without an interval.
  if (f[1].is_integer() && f[2].is_integer())
    source.interval = std::pair<int, int>(static_cast<int>(f[1].to_integer()), static_cast<int>(f[2].to_integer()));
  return source;
}

std::optional<std::pair<int, int>> definition_in_text(const Handle& element, const std::string& text,
                                                      std::optional<int> near) {
  // A missing position is passed as NIL, which keeps it distinct from offset 0.
  embedded::CallResult r =
      call_lisp("MODEL", "LEV-DEFINITION-IN-TEXT",
                     {HandleAccess::value(element), embedded::make_string(text),
                      near ? embedded::make_integer(*near) : embedded::nil()});
  if (!r.ok() || r.value().is_nil()) return std::nullopt;
  const std::vector<Value> f = embedded::list_elements(r.value());
  if (f.size() != 2 || !f[0].is_integer() || !f[1].is_integer()) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(f[0].to_integer()), static_cast<int>(f[1].to_integer()));
}

std::vector<IndentationRule> indentation_rules() {
  std::vector<IndentationRule> rules;
  for (const Value& rule : call_items("LEV-INDENTATION-RULES")) {
    const std::vector<Value> f = embedded::list_elements(rule);
    if (f.size() != 4) continue;
    IndentationRule r;
    r.name = text_of(f[0]);
    // The count stays empty when it is not an integer, which means aligned arguments; a count of 0
    // instead makes every argument part of the body. The two indents fall back to 0 and 2.
    if (f[1].is_integer()) r.arguments = static_cast<int>(f[1].to_integer());
    r.argument_indent = f[2].is_integer() ? static_cast<int>(f[2].to_integer()) : 0;
    r.body_indent = f[3].is_integer() ? static_cast<int>(f[3].to_integer()) : 2;
    rules.push_back(std::move(r));
  }
  return rules;
}

}  // namespace model
