/*
 * Fetches what the value inspector shows by calling the VI functions of the MODEL package. An
 * object's views come from inspector_views, and one of these view handles goes back into
 * inspector_rows to get the rows. Values stay behind Handles in both directions, so the windows
 * never touch Lisp values directly.
 */
#include "model/value_inspection.h"

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {
// A value that is not a string gives an empty text, not its printed form.
std::string text_of(const embedded::Value& v) { return v.is_string() ? v.to_utf8() : std::string(); }
}  // namespace

Handle inspector_top_level() {
  embedded::CallResult r = call_lisp("COMMON-LISP", "SYMBOL-VALUE", {embedded::symbol("MODEL", "*VI-TOP-LEVEL*")});
  return r.ok() ? HandleAccess::make(r.value()) : Handle();
}

InspectorViews inspector_views(const Handle& object) {
  InspectorViews result;
  embedded::CallResult r = call_lisp("MODEL", "VI-VIEWS", {HandleAccess::value(object)});
  if (!r.ok()) return result;
  const std::vector<embedded::Value> parts = embedded::list_elements(r.value());
  // The answer must be a pair: the top-level flag and the list of views. Otherwise the result
  // stays empty, as it does after a failed call.
  if (parts.size() != 2) return result;
  result.top_level = !parts[0].is_nil();
  for (const embedded::Value& view : embedded::list_elements(parts[1])) {
    const std::vector<embedded::Value> f = embedded::list_elements(view);
    // Views keep the order of the Lisp list, which puts the default first; an entry that is not a
    // pair is skipped.
    if (f.size() == 2) result.views.push_back(InspectorView{HandleAccess::make(f[0]), text_of(f[1])});
  }
  return result;
}

std::vector<InspectorRow> inspector_rows(const Handle& object, const Handle& view) {
  std::vector<InspectorRow> rows;
  embedded::CallResult r = call_lisp("MODEL", "VI-ROWS", {HandleAccess::value(object), HandleAccess::value(view)});
  if (!r.ok()) return rows;
  for (const embedded::Value& row : embedded::list_elements(r.value())) {
    const std::vector<embedded::Value> f = embedded::list_elements(row);
    if (f.size() == 3) rows.push_back(InspectorRow{text_of(f[0]), text_of(f[1]), HandleAccess::make(f[2])});
  }
  return rows;
}

std::string put_value_to_listener(const Handle& value) {
  embedded::CallResult r = call_lisp("MODEL", "VI-PUT-TO-LISTENER", {HandleAccess::value(value)});
  // On failure the error message takes the place of the printed value, so the caller has a text to
  // show either way.
  return r.ok() ? text_of(r.value()) : r.message;
}

}  // namespace model
