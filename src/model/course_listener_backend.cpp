/*
 * Serves the listener and the code editors by calling the course's Lisp functions. Evaluations
 * share one EvalContext, whose output goes through sink_ to the sink of the running call; each
 * evaluating method therefore sets sink_ first and clears it when the evaluation returns. A
 * language name that is the course's own is passed on as an empty string. Failed queries become
 * empty values, placeholders or base class answers.
 */
#include "model/course_listener_backend.h"

#include <cstdio>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

}  // namespace

// The context lives as long as the backend while sinks change with each call, so its output
// function captures this and looks up sink_ for every item. Output that arrives while no sink is
// set is dropped.
CourseListenerBackend::CourseListenerBackend()
    : context_(std::make_unique<EvalContext>(
          [this](const OutputItem& item) {
            if (sink_ && *sink_) (*sink_)(item);
          },
          "listener")) {}

std::string CourseListenerBackend::course_language_name() const {
  embedded::CallResult r = call_lisp("MODEL", "CURRENT-COURSE-LANGUAGE-NAME");
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

bool CourseListenerBackend::input_complete_p(const std::string& text, const std::string& language_name) {
  // The qualified name picks the free function; unqualified, it would find this method and recurse
  // without end.
  return ::model::input_complete_p(text, course_language_p(language_name) ? std::string() : language_name);
}

EvalOutcome CourseListenerBackend::evaluate(const std::string& text, const std::string& language_name,
                                            const OutputSink& sink) {
  // Points at the caller's object without copying it, so the sink must live until the evaluation
  // returns.
  sink_ = &sink;
  EvalStatus status = ::model::evaluate_listener_text(
      context_.get(), text, course_language_p(language_name) ? std::string() : language_name);
  sink_ = nullptr;
  return status;
}

std::vector<DefinitionSite> CourseListenerBackend::definition_sites(const std::string& path) {
  std::vector<DefinitionSite> sites;
  embedded::CallResult r = call_lisp("MODEL", "FILE-DEFINITION-SITES", {embedded::make_string(path)});
  if (!r.ok()) return sites;
  for (const embedded::Value& entry : embedded::list_elements(r.value())) {
    const std::vector<embedded::Value> site = embedded::list_elements(entry);
    // A site is (id start end); entries of another length are skipped.
    if (site.size() == 3)
      sites.push_back({site[0].to_utf8(), {int(site[1].to_integer()), int(site[2].to_integer())}});
  }
  return sites;
}

// Without an interval both ends are sent as nil.
void CourseListenerBackend::store_definition_interval(const std::string& element, const std::optional<Interval>& interval) {
  call_lisp("MODEL", "STORE-DEFINITION-SITE-INTERVAL",
                 {embedded::make_string(element), interval ? embedded::make_integer(interval->first) : embedded::nil(),
                  interval ? embedded::make_integer(interval->second) : embedded::nil()});
}

// Reads the Lisp variable anew on each call, so a change of course is seen at once. A failed
// lookup gives an empty handle.
Handle CourseListenerBackend::lisp_course() const {
  embedded::CallResult r = call_lisp("COMMON-LISP", "SYMBOL-VALUE", {embedded::symbol("MODEL", "*CURRENT-COURSE*")});
  return r.ok() ? make_handle(r.value()) : Handle();
}

EvalOutcome CourseListenerBackend::evaluate_at_position(const std::string& text, int position,
                                                        const std::string& language_name, const std::string& source,
                                                        std::optional<long long> lecture, const OutputSink& sink) {
  sink_ = &sink;
  // The source and the lecture go along with the text, which evaluate() has no counterpart for:
  // listener input belongs to no file.
  const EvalStatus status = evaluate_editor_expression(
      context_.get(), text, position, source, course_language_p(language_name) ? std::string() : language_name,
      lecture ? std::optional<int>(static_cast<int>(*lecture)) : std::nullopt);
  sink_ = nullptr;
  return status;
}

EvalOutcome CourseListenerBackend::load_source(const std::string& path, const OutputSink& sink) {
  sink_ = &sink;
  const EvalStatus status = evaluate_file(context_.get(), path);
  sink_ = nullptr;
  return status;
}

EvalOutcome CourseListenerBackend::load_required_files(const std::optional<std::string>& from_file,
                                                       const OutputSink& sink) {
  // Without a file nothing is loaded, and that counts as success.
  if (!from_file) return EvalOutcome::Completed;
  sink_ = &sink;
  const EvalStatus status = ::model::load_required_files(context_.get(), *from_file);
  sink_ = nullptr;
  return status;
}

void CourseListenerBackend::set_course_callbacks(CourseCallbacks callbacks) {
  // Replacing the set destroys the previous one and with it the old id's functions. The new set is
  // kept as a member because its functions can be reached only while it exists.
  callbacks_set_ = std::make_unique<CourseCallbackSet>(std::move(callbacks));
  install_course_callbacks(*callbacks_set_);
}

std::string CourseListenerBackend::lisp_package() const {
  embedded::CallResult r = call_lisp("MODEL", "CURRENT-COURSE-PACKAGE-NAME");
  // Without a usable answer from the course, the base class's package applies.
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : ListenerBackend::lisp_package();
}

std::optional<std::string> CourseListenerBackend::symbol_syntax(const std::string& symbol_name) {
  embedded::CallResult r = call_lisp("MODEL", "COURSE-SYMBOL-SYNTAX-TEXT", {embedded::make_string(symbol_name)});
  if (!r.ok() || !r.value().is_string()) return std::nullopt;
  return r.value().to_utf8();
}

bool CourseListenerBackend::abort() { return ::model::abort_evaluation(); }

// ELEMENTS-TEXTS takes a list and returns a list of texts, so the value is wrapped in a list of
// one and the first text is taken out. A failure at either step gives the placeholder, so the
// caller has something to show.
std::string CourseListenerBackend::print_value(const Handle& value, bool readably) {
  embedded::CallResult r = call_lisp("MODEL", "ELEMENTS-TEXTS",
                                          {embedded::make_list({handle_value(value)}), embedded::make_bool(readably)});
  if (!r.ok() || !r.value().is_cons()) return "#<unprintable object>";
  embedded::CallResult first = call_lisp("COMMON-LISP", "FIRST", {r.value()});
  return first.ok() && first.value().is_string() ? first.value().to_utf8() : "#<unprintable object>";
}

}  // namespace model
