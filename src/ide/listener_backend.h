#pragma once
// What the listener needs from the model: whether an input is a complete expression, evaluating it
// with its output delivered as items, and aborting a running evaluation. The windows see only this;
// the course evaluation implements it, and EmbeddedListenerBackend evaluates plain Lisp meanwhile.
#include <functional>
#include <string>
#include <vector>

namespace embedded {
class Value;
}

namespace ide {

// The kinds of every write to the listener.
enum class OutputKind { Normal, Print, Warning, Error };

// One printer call: its values already turned into text (readably or not, as the printer decided).
struct OutputItem {
  OutputKind kind = OutputKind::Normal;
  std::vector<std::string> texts;
};

using OutputSink = std::function<void(const OutputItem&)>;

enum class EvalOutcome {
  Completed,   // evaluated; its values have been delivered
  Failed,      // reading or evaluation signalled an error, which has been delivered as :ERROR
  Aborted,     // the evaluation was cancelled
  Incomplete,  // empty or unfinished input: nothing was evaluated or printed
};

class ListenerBackend {
 public:
  virtual ~ListenerBackend() = default;

  // The language name of the course's own language (COURSE-NAME).
  virtual std::string course_language_name() const = 0;
  // COURSE-LANGUAGE-P: the name denotes the course's own language (case-insensitively).
  virtual bool course_language_p(const std::string& language_name) const;

  // True when the text holds one whole expression (possibly followed by more text, which the
  // evaluation then reports); false when it is empty or ends inside an expression.
  virtual bool input_complete_p(const std::string& text, const std::string& language_name) = 0;

  // Evaluates the text in the language; every output reaches the sink in order, on the calling
  // thread, before the call returns.
  virtual EvalOutcome evaluate(const std::string& text, const std::string& language_name,
                               const OutputSink& sink) = 0;

  // Asks a running evaluation to stop; it then ends with EvalOutcome::Aborted. Returns false when
  // nothing is running that could be stopped.
  virtual bool abort() = 0;

  // A value as the printer writes it: PRIN1 when readably, else PRINC.
  virtual std::string print_value(const embedded::Value& value, bool readably) = 0;
};

}  // namespace ide
