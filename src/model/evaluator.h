#pragma once
// The windows' way into the course evaluation (COURSE-EVAL and COURSE-READ-AND-EVAL-ALL of the
// current course): evaluating listener input, an editor's expression or a whole text for an
// evaluation context, with everything the evaluation prints delivered as output items.
//
// An EvalContext stands for one window. Lisp knows it as an EVAL-CONTEXT whose printer calls the
// context's output function; evaluating with no context (nullptr) prints nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/evaluation.h"
#include "model/handle.h"

namespace model {

// How a course evaluation ended (an aborted one has printed "Aborted." itself).
using EvalStatus = EvalOutcome;

class EvalContext {
 public:
  // The output function is called on the thread that started the evaluation.
  explicit EvalContext(OutputSink output, const std::string& name = "context");
  ~EvalContext();
  EvalContext(const EvalContext&) = delete;
  EvalContext& operator=(const EvalContext&) = delete;

  // The context as Lisp knows it (an EVAL-CONTEXT), for the model's own calls.
  const Handle& lisp_object() const { return object_; }
  long long id() const { return id_; }

 private:
  long long id_;
  Handle object_;
};

// The listener: reads the input in the language (empty: the course's own) and evaluates it with
// :LISTENERP, so * ** *** shift.
EvalStatus evaluate_listener_text(EvalContext* context, const std::string& text,
                                  const std::string& language_name = "");
// A code editor: the expression at or left of the position, with the file as source.
EvalStatus evaluate_editor_expression(EvalContext* context, const std::string& text, int position,
                                      const std::string& source_path, const std::string& language_name = "",
                                      std::optional<int> lecture = std::nullopt);
// "Evaluate All" of a text.
EvalStatus evaluate_whole_text(EvalContext* context, const std::string& text, const std::string& source_path,
                               const std::string& language_name = "", std::optional<int> lecture = std::nullopt);
// "Evaluate All" of a file, with the language and lecture of its metadata line.
EvalStatus evaluate_file(EvalContext* context, const std::string& path);
// "Load Required Files": the file after every file it depends on, through the course's loader.
EvalStatus load_required_files(EvalContext* context, const std::string& path);

// Where the last evaluation through this facade failed; none when it did not fail.
std::optional<FailureLocation> last_failure_location();

// True when the text holds one whole expression (more text after it is the evaluation's to report).
bool input_complete_p(const std::string& text, const std::string& language_name = "");

// Asks the running evaluation to stop (it then ends as Aborted); false when none is running.
bool abort_evaluation();

// The current course's listener messages of its last load (LSN-MSGS), oldest first.
std::vector<OutputItem> course_listener_messages();
// "VX1 2025, lecture 3", or empty without a current course.
std::string current_course_description();

// The evaluation contexts' C++ functions offered to Lisp (%CONTEXT-WRITE).
void install_evaluator_bindings();

}  // namespace model
