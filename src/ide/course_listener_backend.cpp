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
  return OutputKind::Print;
}

}  // namespace

CourseListenerBackend::CourseListenerBackend()
    : context_(std::make_unique<model::EvalContext>(
          [this](const model::OutputItem& item) {
            if (sink_ && *sink_) (*sink_)(OutputItem{kind_of(item.kind), item.texts});
          },
          "listener")) {}

std::string CourseListenerBackend::course_language_name() const {
  embedded::CallResult r = embedded::eval_text("(and *current-course* (course-name *current-course*))", "MODEL");
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

bool CourseListenerBackend::input_complete_p(const std::string& text, const std::string& language_name) {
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

bool CourseListenerBackend::abort() { return model::abort_evaluation(); }

std::string CourseListenerBackend::print_value(const embedded::Value& value, bool readably) {
  embedded::CallResult r = embedded::call("MODEL", "ELEMENTS-TEXTS",
                                          {embedded::make_list({value}), embedded::make_bool(readably)});
  if (!r.ok() || !r.value().is_cons()) return "#<unprintable object>";
  embedded::CallResult first = embedded::call("COMMON-LISP", "FIRST", {r.value()});
  return first.ok() && first.value().is_string() ? first.value().to_utf8() : "#<unprintable object>";
}

}  // namespace ide
