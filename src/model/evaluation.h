#pragma once
// What an evaluation gives the windows: its output as items in order, and how it ended; and the
// places in a text that evaluations are about.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace model {

// The kinds of every write to the listener.
// Echo: the window's note of what an editor evaluated, shown dimmed above its output.
enum class OutputKind { Normal, Print, Warning, Error, Echo };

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

// Character offsets (code points) of an expression in a text: [start, end).
using Interval = std::pair<int, int>;

// *DEFINITION-LOCATION* of an evaluation: :SOURCE, :LECTURE, :INTERVAL.
struct DefinitionLocation {
  std::string source;  // the file's path, or ":LISTENER"
  std::optional<long long> lecture;
  std::optional<Interval> interval;
};

// The expression at a position of a text (CURRENT-COURSE-READ-AT-POS): its interval, or the
// reading error's message; neither when there is no expression there (NO-EXPRESSION).
struct ExpressionAt {
  std::optional<Interval> interval;
  std::string error;
};

// Where a failed evaluation failed: the expression being read or evaluated when the error that
// ended it was signalled. Without an end the expression could not be read (it starts there).
struct FailureLocation {
  std::string source;  // the file's path; empty for the listener
  int start = 0;
  std::optional<int> end;
};

// What a listener shows for an item: each element on its own line.
std::string listener_text(const OutputItem& item);

}  // namespace model
