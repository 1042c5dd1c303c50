// The parts of the backend that plain Lisp can answer: course files read and saved by the course
// layer's own methods (with no course), the read-only rule of the application data, expression
// intervals and operators found by the language layer, and evaluation through evaluate().
#include "model/listener_backend.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <stdexcept>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "shell/paths.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

// Intervals count characters, but the string holds UTF-8, so it is cut as UCS-4. In "aé(b)" the
// interval {2, 5} gives "(b)", whereas the same form lies at bytes 3 to 6.
std::string substring_of_code_points(const std::string& text, Interval interval) {
  const QList<uint> ucs = QString::fromStdString(text).toUcs4();
  // The start is clamped first because it is the lower limit for the end. A reversed interval thus
  // becomes empty, and an end far past the text means up to its end.
  const int start = std::clamp(interval.first, 0, static_cast<int>(ucs.size()));
  const int end = std::clamp(interval.second, start, static_cast<int>(ucs.size()));
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData() + start), end - start).toStdString();
}

}  // namespace

// Throws a runtime_error with Lisp's message when the read fails. The Lisp function answers with
// several values: the text, the metadata and a flag for text that is not UTF-8; the later ones may
// be absent.
SourceFile ListenerBackend::read_source_file(const std::string& path) {
  embedded::CallResult r =
      call_lisp("MODEL", "COURSE-READ-SOURCE-FILE", {handle_value(lisp_course()), embedded::make_string(path)});
  if (!r.ok()) throw std::runtime_error(r.message);
  SourceFile file;
  if (!r.values.empty() && r.values[0].is_string()) file.text = r.values[0].to_utf8();
  const embedded::Value metadata = r.values.size() > 1 ? r.values[1] : embedded::nil();
  file.metadata.object = make_handle(metadata);
  file.not_utf8 = r.values.size() > 2 && !r.values[2].is_nil();
  if (!metadata.is_nil()) {
    // These lookups are optional: if one fails or answers with another type, its field keeps its
    // default and the file is still returned.
    embedded::CallResult lecture = call_lisp("MODEL", "FM-LECTURE", {metadata});
    if (lecture.ok() && lecture.value().is_integer()) file.metadata.lecture = lecture.value().to_integer();
    embedded::CallResult language = call_lisp("MODEL", "FM-LANGUAGE-NAME", {metadata});
    if (language.ok() && language.value().is_string()) file.metadata.language_name = language.value().to_utf8();
  }
  return file;
}

void ListenerBackend::save_source_file(const std::string& path, const std::string& text,
                                       const FileMetadata& metadata) {
  embedded::Value md = handle_value(metadata.object);
  // Metadata that never came from a read has no Lisp object, so a new one is made for the save. A
  // failure here throws, just as a failed save does below.
  if (md.is_nil()) md = embedded::call_or_throw("MODEL", "MAKE-FILE-METADATA");
  embedded::CallResult r = call_lisp(
      "MODEL", "COURSE-SAVE-SOURCE-FILE",
      {handle_value(lisp_course()), embedded::make_string(path), embedded::make_string(text), md});
  if (!r.ok()) throw std::runtime_error(r.message);
}

// The course decides first. The rule based on the path alone applies only when there is no course
// or the call to it fails.
ReadOnlyReason ListenerBackend::file_read_only_p(const std::string& path, const FileMetadata& metadata) {
  if (const embedded::Value course = handle_value(lisp_course()); !course.is_nil()) {
    embedded::CallResult r = call_lisp("MODEL", "COURSE-FILE-READ-ONLY-P",
                                            {course, embedded::make_string(path), handle_value(metadata.object)});
    // Any answer other than COURSE counts as System, so an unknown reason still makes the file
    // read-only.
    if (r.ok() && !r.value().is_nil())
      return r.value().to_utf8() == "COURSE" ? ReadOnlyReason::Course : ReadOnlyReason::System;
    // NIL from a successful call is a final no; the path rule below is not asked as well.
    if (r.ok()) return ReadOnlyReason::None;
  }
  try {
    return shell::source_file_read_only_p(shell::Path::local(path)) ? ReadOnlyReason::System : ReadOnlyReason::None;
  } catch (const std::exception&) {
    return ReadOnlyReason::None;
  }
}

// There is no second rule to fall back on here, so having no course, a failed call and NIL all
// give None.
CannotCompileReason ListenerBackend::file_cannot_compile_p(const std::string& path, const FileMetadata& metadata) {
  if (const embedded::Value course = handle_value(lisp_course()); !course.is_nil()) {
    embedded::CallResult r = call_lisp("MODEL", "COURSE-FILE-CANNOT-COMPILE-P",
                                            {course, embedded::make_string(path), handle_value(metadata.object)});
    if (r.ok() && !r.value().is_nil())
      return r.value().to_utf8() == "LANGUAGE" ? CannotCompileReason::Language : CannotCompileReason::Course;
  }
  return CannotCompileReason::None;
}

// The result has three forms: an error text, an interval, or neither, which evaluate_at_position
// takes as an incomplete expression.
ExpressionAt ListenerBackend::expression_at(const std::string& text, int position, const std::string&) {
  embedded::CallResult r =
      call_lisp("MODEL", "TEXT-EXPRESSION-AT", {embedded::make_string(text), embedded::make_integer(position)});
  ExpressionAt at;
  if (!r.ok()) {
    at.error = r.message;
    return at;
  }
  const std::vector<embedded::Value> answer = embedded::list_elements(r.value());
  // Two items headed by ERROR carry the reader's message; with three items the last two are the
  // bounds, in characters.
  if (answer.size() == 2 && answer[0].to_utf8() == "ERROR") at.error = answer[1].to_utf8();
  else if (answer.size() == 3) at.interval = Interval{int(answer[1].to_integer()), int(answer[2].to_integer())};
  return at;
}

// The location is not used here; only the text, the language and the sink reach evaluate().
EvalOutcome ListenerBackend::evaluate_expression(const std::string& text, const std::string& language_name,
                                                 const DefinitionLocation&, const OutputSink& sink) {
  return evaluate(text, language_name, sink);
}

EvalOutcome ListenerBackend::evaluate_at_position(const std::string& text, int position,
                                                  const std::string& language_name, const std::string& source,
                                                  std::optional<long long> lecture, const OutputSink& sink) {
  const ExpressionAt at = expression_at(text, position, language_name);
  if (!at.error.empty()) {
    sink(OutputItem{OutputKind::Error, {at.error}});
    return EvalOutcome::Failed;
  }
  if (!at.interval) return EvalOutcome::Incomplete;
  // Only the expression's own text is evaluated, while the location keeps its interval in the
  // whole text.
  return evaluate_expression(substring_of_code_points(text, *at.interval), language_name,
                             DefinitionLocation{source, lecture, at.interval}, sink);
}

EvalOutcome ListenerBackend::load_source(const std::string& path, const OutputSink& sink) {
  const EvalOutcome outcome = load_expressions(path, sink);
  // The callback runs after a failed load too, and is told true only for Completed. It is skipped
  // when none is set.
  if (callbacks_.after_load_file) callbacks_.after_load_file(path, outcome == EvalOutcome::Completed);
  return outcome;
}

// Evaluates a file's forms one at a time in file order. When one fails, the forms before it have
// already been evaluated, and nothing undoes their effects.
EvalOutcome ListenerBackend::load_expressions(const std::string& path, const OutputSink& sink) {
  SourceFile file;
  try {
    file = read_source_file(path);
  } catch (const std::exception& e) {
    sink(OutputItem{OutputKind::Error, {e.what()}});
    return EvalOutcome::Failed;
  }
  // All bounds are found before the first form is evaluated, so evaluating a form cannot shift the
  // bounds of later ones.
  embedded::CallResult r = call_lisp("MODEL", "TEXT-TOP-LEVEL-INTERVALS", {embedded::make_string(file.text)});
  if (!r.ok()) {
    sink(OutputItem{OutputKind::Error, {r.message}});
    return EvalOutcome::Failed;
  }
  // The file's own language wins; the course's is used only when the metadata names none.
  const std::string language = file.metadata.language_name.empty() ? course_language_name() : file.metadata.language_name;
  for (const embedded::Value& entry : embedded::list_elements(r.value())) {
    const std::vector<embedded::Value> bounds = embedded::list_elements(entry);
    if (bounds.size() != 2) continue;
    const int start = static_cast<int>(bounds[0].to_integer());
    // NIL as the end marks text that could not be split further, so the load ends with this entry
    // whatever its outcome.
    if (bounds[1].is_nil()) {
      // The unreadable rest: the reader's error is what evaluating it reports.
      const std::string rest = substring_of_code_points(file.text, {start, 1 << 30});
      const EvalOutcome o = evaluate(rest, language, sink);
      // At a prompt, incomplete input can still be continued, but a file has no more text to give,
      // so Incomplete becomes Failed.
      return o == EvalOutcome::Incomplete ? EvalOutcome::Failed : o;
    }
    const Interval interval{start, static_cast<int>(bounds[1].to_integer())};
    const EvalOutcome o = evaluate_expression(substring_of_code_points(file.text, interval), language,
                                              DefinitionLocation{path, file.metadata.lecture, interval}, sink);
    // Only Failed and Aborted stop the load; after any other outcome the next form is evaluated.
    if (o == EvalOutcome::Failed || o == EvalOutcome::Aborted) return o;
  }
  return EvalOutcome::Completed;
}

// No file means nothing to load, which counts as Completed and does not run the after-load
// callback.
EvalOutcome ListenerBackend::load_required_files(const std::optional<std::string>& from_file, const OutputSink& sink) {
  if (!from_file) return EvalOutcome::Completed;
  return load_source(*from_file, sink);
}

std::optional<std::string> ListenerBackend::nearest_operator(const std::string& text, const std::string&) {
  embedded::CallResult r = call_lisp("MODEL", "TEXT-NEAREST-OPERATOR-NAME",
                                          {embedded::make_string(text), embedded::make_string(lisp_package())});
  // A failed call and an answer that is not a string both give no operator; the caller cannot tell
  // them apart.
  if (!r.ok() || !r.value().is_string()) return std::nullopt;
  return r.value().to_utf8();
}

std::optional<std::string> ListenerBackend::selected_symbol(const std::string& text, char32_t left, char32_t right,
                                                            const std::string&) {
  // The two characters next to the selection travel as integers, their code points, not as Lisp
  // characters.
  embedded::CallResult r = call_lisp(
      "MODEL", "TEXT-SELECTED-SYMBOL-NAME",
      {embedded::make_string(text), embedded::make_integer(left), embedded::make_integer(right),
       embedded::make_string(lisp_package())});
  if (!r.ok() || !r.value().is_string()) return std::nullopt;
  return r.value().to_utf8();
}

}  // namespace model
