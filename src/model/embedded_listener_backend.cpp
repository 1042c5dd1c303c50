/*
 * Evaluates listener text by calling functions of the Lisp package MODEL and turning the list they
 * return into output items. evaluate asks input_complete_p first and returns Incomplete, with
 * nothing called or printed, when the text is unfinished; otherwise it runs evaluate_plain between
 * the two optional callbacks. Because the output is part of the returned list, the sink sees it
 * only after the Lisp call has ended, not while the code runs.
 */
#include "model/embedded_listener_backend.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

// Unrecognised names fall back to Normal, so an item of another kind is still shown.
OutputKind kind_named(const std::string& name) {
  if (name == "PRINT") return OutputKind::Print;
  if (name == "WARNING") return OutputKind::Warning;
  if (name == "ERROR") return OutputKind::Error;
  return OutputKind::Normal;
}

}  // namespace

bool ListenerBackend::course_language_p(const std::string& language_name) const {
  const std::string own = course_language_name();
  // The four-iterator form also compares lengths, so "CL" does not match "CL-USER". The casts are
  // needed because toupper is undefined for negative char values.
  return std::equal(own.begin(), own.end(), language_name.begin(), language_name.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
}

EmbeddedListenerBackend::EmbeddedListenerBackend(std::string course_language_name, std::string package)
    : course_language_name_(std::move(course_language_name)),
      package_(std::move(package)) {}

bool EmbeddedListenerBackend::input_complete_p(const std::string& text, const std::string&) {
  embedded::CallResult r = call_lisp("MODEL", "PLAIN-INPUT-COMPLETE-P", {embedded::make_string(text), embedded::make_string(package_)});
  // Should the check itself fail, let the evaluation speak.
  return !r.ok() || !r.value().is_nil();
}

EvalOutcome EmbeddedListenerBackend::evaluate(const std::string& text, const std::string& language_name,
                                              const OutputSink& sink) {
  if (!input_complete_p(text, language_name)) return EvalOutcome::Incomplete;
  if (callbacks_.before_evaluation) callbacks_.before_evaluation();
  const EvalOutcome outcome = evaluate_plain(text, sink);
  if (callbacks_.after_evaluation) callbacks_.after_evaluation();
  return outcome;
}

EvalOutcome EmbeddedListenerBackend::evaluate_plain(const std::string& text, const OutputSink& sink) {
  embedded::CallResult r =
      call_lisp("MODEL", "PLAIN-EVALUATE", {embedded::make_string(text), embedded::make_string(package_)});
  // Tested ahead of ok(), so that an abort sends no error item to the sink.
  if (r.status == embedded::CallResult::Status::Aborted) return EvalOutcome::Aborted;
  if (!r.ok()) {
    sink(OutputItem{OutputKind::Error, {r.message}});
    return EvalOutcome::Failed;
  }
  std::vector<embedded::Value> parts = embedded::list_elements(r.value());
  if (parts.empty()) return EvalOutcome::Failed;
  const std::string status = parts.front().to_utf8();
  // The list is a status followed by (kind text ...) entries: OK, (PRINT "a"), (NORMAL "3") gives
  // two items in that order and then Completed. An entry without texts is dropped.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::vector<embedded::Value> item = embedded::list_elements(parts[i]);
    if (item.empty()) continue;
    OutputItem out{kind_named(item.front().to_utf8()), {}};
    for (std::size_t j = 1; j < item.size(); ++j) out.texts.push_back(item[j].to_utf8());
    if (!out.texts.empty()) sink(out);
  }
  if (status == "OK") return EvalOutcome::Completed;
  if (status == "ABORTED") return EvalOutcome::Aborted;
  return EvalOutcome::Failed;
}

std::string EmbeddedListenerBackend::print_value(const Handle& value, bool readably) {
  embedded::CallResult r =
      call_lisp("COMMON-LISP", readably ? "PRIN1-TO-STRING" : "PRINC-TO-STRING", {handle_value(value)});
  if (!r.ok()) return "#<unprintable object: " + r.message + ">";
  return r.value().to_utf8();
}

}  // namespace model
