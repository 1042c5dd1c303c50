#pragma once
// The listener backend of the course: input is read with the course language's restricted syntax
// and evaluated through COURSE-EVAL (evaluate_listener_text), so hooks, callbacks, the call
// stack, the condition translation and * ** *** work as the course defines them.
#include <memory>
#include <string>

#include "model/evaluator.h"
#include "model/listener_backend.h"

namespace model {

class CourseListenerBackend : public ListenerBackend {
 public:
  CourseListenerBackend();

  // The current course's name (its main language); empty without a current course.
  std::string course_language_name() const override;
  bool input_complete_p(const std::string& text, const std::string& language_name) override;
  EvalOutcome evaluate(const std::string& text, const std::string& language_name, const OutputSink& sink) override;
  bool abort() override;
  std::string print_value(const Handle& value, bool readably) override;

  // The code editors: files are read, saved and judged by the current course; Evaluate
  // Expression and Evaluate All go through COURSE-EVAL with the file as definition source.
  Handle lisp_course() const override;
  bool prints_aborted_p() const override { return true; }
  EvalOutcome evaluate_at_position(const std::string& text, int position, const std::string& language_name,
                                   const std::string& source, std::optional<long long> lecture,
                                   const OutputSink& sink) override;
  EvalOutcome load_source(const std::string& path, const OutputSink& sink) override;
  std::optional<FailureLocation> last_failure() override { return last_failure_location(); }
  EvalOutcome load_required_files(const std::optional<std::string>& from_file, const OutputSink& sink) override;
  // The current course's language elements defined in the file, each under an id that stays the
  // same for the same element.
  std::vector<DefinitionSite> definition_sites(const std::string& path) override;
  void store_definition_interval(const std::string& element, const std::optional<Interval>& interval) override;
  // Symbols are read, reported and described in the current course's package.
  std::string lisp_package() const override;
  std::optional<std::string> symbol_syntax(const std::string& symbol_name) override;
  // Installed in the current course (COURSE-EVAL and COURSE-LOAD-SOURCE call them).
  void set_course_callbacks(CourseCallbacks callbacks) override;
  std::vector<OutputItem> course_listener_messages() override { return ::model::course_listener_messages(); }

 private:
  const OutputSink* sink_ = nullptr;  // the sink of the evaluation in progress
  std::unique_ptr<EvalContext> context_;
  std::unique_ptr<CourseCallbackSet> callbacks_set_;
};

}  // namespace model
