/*
 * Carries the IDE's evaluation requests to the model's evaluator and translates what comes back
 * into the IDE's own output kinds and outcomes. One EvalContext is made with the backend and
 * serves the three evaluating methods, whose output reaches the caller through sink_. Each of them
 * points sink_ at its argument before the call and clears it afterwards, so output that arrives
 * between evaluations is dropped. Questions about the current course are answered by evaluating
 * Lisp text in the MODEL package.
 */
#include "ide/course_listener_backend.h"

#include "language/embedded/boundary.h"

namespace ide {
namespace {

OutputKind kind_of(model::OutputKind kind) {
  switch (kind) {
    case model::OutputKind::Normal: return OutputKind::Normal;
    case model::OutputKind::Print: return OutputKind::Print;
    case model::OutputKind::Warning: return OutputKind::Warning;
    case model::OutputKind::Error: return OutputKind::Error;
  }
  // Reached only by a value outside the enumerators above, which then counts as Print.
  return OutputKind::Print;
}

EvalOutcome outcome_of(model::EvalStatus status) {
  switch (status) {
    case model::EvalStatus::Completed: return EvalOutcome::Completed;
    case model::EvalStatus::Failed: return EvalOutcome::Failed;
    case model::EvalStatus::Aborted: return EvalOutcome::Aborted;
    case model::EvalStatus::Incomplete: return EvalOutcome::Incomplete;
  }
  return EvalOutcome::Failed;
}

}  // namespace

// The callback reads sink_ anew for each output item, so the one context can serve evaluations
// with different sinks. Both the pointer and the sink behind it are tested, so an evaluation given
// an empty sink still runs and its output is discarded.
CourseListenerBackend::CourseListenerBackend()
    : context_(std::make_unique<model::EvalContext>(
          [this](const model::OutputItem& item) {
            if (sink_ && *sink_) (*sink_)(OutputItem{kind_of(item.kind), item.texts});
          },
          "listener")) {}

std::string CourseListenerBackend::course_language_name() const {
  // Without a current course the AND form yields NIL before COURSE-NAME is called; NIL is not a
  // string, so the result is empty, as it is after a failed call.
  embedded::CallResult r = embedded::eval_text("(and *current-course* (course-name *current-course*))", "MODEL");
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

bool CourseListenerBackend::input_complete_p(const std::string& text, const std::string& language_name) {
  // A language that counts as the course's own is passed on as an empty string, any other by its
  // name. The evaluating methods that take a language follow the same rule, so the completeness
  // test and the evaluation agree on it.
  return model::input_complete_p(text, course_language_p(language_name) ? std::string() : language_name);
}

EvalOutcome CourseListenerBackend::evaluate(const std::string& text, const std::string& language_name,
                                            const OutputSink& sink) {
  sink_ = &sink;
  model::EvalStatus status = model::evaluate_listener_text(
      context_.get(), text, course_language_p(language_name) ? std::string() : language_name);
  sink_ = nullptr;
  switch (status) {
    case model::EvalStatus::Completed: return EvalOutcome::Completed;
    case model::EvalStatus::Failed: return EvalOutcome::Failed;
    case model::EvalStatus::Aborted: return EvalOutcome::Aborted;
    case model::EvalStatus::Incomplete: return EvalOutcome::Incomplete;
  }
  return EvalOutcome::Failed;
}

embedded::Value CourseListenerBackend::lisp_course() const {
  embedded::CallResult r = embedded::eval_text("*current-course*", "MODEL");
  return r.ok() ? r.value() : embedded::Value();
}

EvalOutcome CourseListenerBackend::evaluate_at_position(const std::string& text, int position,
                                                        const std::string& language_name, const std::string& source,
                                                        std::optional<long long> lecture, const OutputSink& sink) {
  sink_ = &sink;
  const model::EvalStatus status = model::evaluate_editor_expression(
      context_.get(), text, position, source, course_language_p(language_name) ? std::string() : language_name,
      lecture ? std::optional<int>(static_cast<int>(*lecture)) : std::nullopt);
  sink_ = nullptr;
  return outcome_of(status);
}

EvalOutcome CourseListenerBackend::load_source(const std::string& path, const OutputSink& sink) {
  sink_ = &sink;
  const model::EvalStatus status = model::evaluate_file(context_.get(), path);
  sink_ = nullptr;
  return outcome_of(status);
}

bool CourseListenerBackend::abort() { return model::abort_evaluation(); }

std::string CourseListenerBackend::print_value(const embedded::Value& value, bool readably) {
  // The value goes in as a one-element list, so its text is the first element of the list that
  // comes back. A failed call, a result that is no list and a first element that is no string all
  // end in the placeholder text.
  embedded::CallResult r = embedded::call("MODEL", "ELEMENTS-TEXTS",
                                          {embedded::make_list({value}), embedded::make_bool(readably)});
  if (!r.ok() || !r.value().is_cons()) return "#<unprintable object>";
  embedded::CallResult first = embedded::call("COMMON-LISP", "FIRST", {r.value()});
  return first.ok() && first.value().is_string() ? first.value().to_utf8() : "#<unprintable object>";
}

}  // namespace ide
