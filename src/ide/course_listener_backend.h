#pragma once
// The listener backend of the course: input is read with the course language's restricted syntax
// and evaluated through COURSE-EVAL (model::evaluate_listener_text), so hooks, callbacks, the call
// stack, the condition translation and * ** *** work as the course defines them.
#include <memory>
#include <string>

#include "ide/listener_backend.h"
#include "language/evaluator.h"

namespace ide {

class CourseListenerBackend : public ListenerBackend {
 public:
  CourseListenerBackend();

  // The current course's name (its main language); empty without a current course.
  std::string course_language_name() const override;
  bool input_complete_p(const std::string& text, const std::string& language_name) override;
  EvalOutcome evaluate(const std::string& text, const std::string& language_name, const OutputSink& sink) override;
  bool abort() override;
  std::string print_value(const embedded::Value& value, bool readably) override;

 private:
  const OutputSink* sink_ = nullptr;  // the sink of the evaluation in progress
  std::unique_ptr<model::EvalContext> context_;
};

}  // namespace ide
