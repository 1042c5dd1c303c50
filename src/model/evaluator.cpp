/*
 * Runs course evaluations in Lisp and routes what they print back to C++ sinks. An EvalContext
 * stores its sink in the registry under a numeric id and gives Lisp that id; Lisp prints by
 * calling %CONTEXT-WRITE with it, so install_evaluator_bindings has to run before an evaluation
 * writes. The evaluate and load functions convert their arguments, make one Lisp call and let
 * status_of translate the result. The registry is shared by all contexts and read or changed only
 * under registry_mutex.
 */
#include "model/evaluator.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"
#include "net/progress_runner.h"
#include "model/internal/lisp_call.h"

namespace model {
namespace {

std::mutex registry_mutex;
// Lisp holds an id instead of a pointer, so a write for a context that no longer exists finds no
// entry and is dropped.
std::map<long long, OutputSink> registry;
// Changed only under registry_mutex. Ids count upwards and are not handed out again, so an old id
// cannot reach a newer context's sink.
long long next_id = 1;

// An unrecognised name is treated as printed output here.
OutputKind kind_of(const std::string& name) {
  if (name == "NORMAL") return OutputKind::Normal;
  if (name == "WARNING") return OutputKind::Warning;
  if (name == "ERROR") return OutputKind::Error;
  return OutputKind::Print;
}

std::vector<std::string> texts_of(const embedded::Value& list) {
  std::vector<std::string> texts;
  // Strings contribute their bare characters; other values go through print() to become text.
  for (const auto& v : embedded::list_elements(list)) texts.push_back(v.is_string() ? v.to_utf8() : v.print());
  return texts;
}

// A null context becomes NIL, which Lisp takes as an evaluation without output.
embedded::Value context_value(EvalContext* context) {
  return context ? handle_value(context->lisp_object()) : embedded::nil();
}

embedded::Value optional_integer(std::optional<int> n) {
  return n ? embedded::make_integer(*n) : embedded::nil();
}

// Failure has two sources: the call itself failed, which is reported to the context here, or the
// call returned a status symbol other than the three known ones, which is passed on without a
// message.
EvalStatus status_of(const embedded::CallResult& r, EvalContext* context) {
  if (r.status == embedded::CallResult::Status::Aborted) return EvalStatus::Aborted;
  if (!r.ok()) {
    // Something outside the taught language failed (a file that cannot be read, ...): the
    // context is told in the listener's terms.
    if (context) {
      // The sink is copied under the lock and called after its release. The mutex is not
      // recursive, so a sink that creates or destroys an EvalContext would otherwise lock it twice
      // on the same thread.
      OutputSink output;
      {
        std::lock_guard<std::mutex> lock(registry_mutex);
        auto it = registry.find(context->id());
        if (it != registry.end()) output = it->second;
      }
      if (output) output(OutputItem{OutputKind::Error, {"Error: " + r.message}});
    }
    return EvalStatus::Failed;
  }
  // A result that is not a symbol leaves the name empty and so ends as Failed.
  const std::string name = r.value().is_symbol() ? r.value().to_utf8() : "";
  if (name == "COMPLETED") return EvalStatus::Completed;
  if (name == "INCOMPLETE") return EvalStatus::Incomplete;
  if (name == "ABORTED") return EvalStatus::Aborted;
  return EvalStatus::Failed;
}

}  // namespace

EvalContext::EvalContext(OutputSink output, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    id_ = next_id++;
    registry[id_] = std::move(output);
  }
  // Made after the sink is registered, so the id is already usable when Lisp first learns of it.
  object_ = make_handle(embedded::call_or_throw("MODEL", "MAKE-EVAL-CONTEXT",
                                                {embedded::make_integer(id_), embedded::make_string(name)}));
}

// Removes only the sink. The Lisp object lives on while a copy of its Handle exists, and writes
// through it are then ignored.
EvalContext::~EvalContext() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  registry.erase(id_);
}

EvalStatus evaluate_listener_text(EvalContext* context, const std::string& text, const std::string& language_name) {
  auto r = call_lisp("MODEL", "%FACADE-LISTENER-EVAL",
                          {context_value(context), embedded::make_string(text), embedded::make_string(language_name)});
  return status_of(r, context);
}

EvalStatus evaluate_editor_expression(EvalContext* context, const std::string& text, int position,
                                      const std::string& source_path, const std::string& language_name,
                                      std::optional<int> lecture) {
  // The path is converted in a separate call that throws on failure, so that case reaches the
  // caller as an exception and not as a Failed status.
  auto source = embedded::call_or_throw("COMMON-LISP", "PATHNAME", {embedded::make_string(source_path)});
  auto r = call_lisp("MODEL", "%FACADE-EDITOR-EVAL",
                          {context_value(context), embedded::make_string(text), embedded::make_integer(position),
                           source, embedded::make_string(language_name), optional_integer(lecture)});
  return status_of(r, context);
}

EvalStatus evaluate_whole_text(EvalContext* context, const std::string& text, const std::string& source_path,
                               const std::string& language_name, std::optional<int> lecture) {
  // An empty path means text without a file: the source is then NIL and PATHNAME is not called.
  auto source = source_path.empty()
                    ? embedded::nil()
                    : embedded::call_or_throw("COMMON-LISP", "PATHNAME", {embedded::make_string(source_path)});
  auto r = call_lisp("MODEL", "%FACADE-EVAL-ALL",
                          {context_value(context), embedded::make_string(text), source,
                           embedded::make_string(language_name), optional_integer(lecture)});
  return status_of(r, context);
}

EvalStatus evaluate_file(EvalContext* context, const std::string& path) {
  auto r = call_lisp("MODEL", "%FACADE-LOAD-FILE", {context_value(context), embedded::make_string(path)});
  return status_of(r, context);
}

EvalStatus load_required_files(EvalContext* context, const std::string& path) {
  auto r = call_lisp("MODEL", "%FACADE-LOAD-REQUIRED-FILES", {context_value(context), embedded::make_string(path)});
  return status_of(r, context);
}

std::optional<FailureLocation> last_failure_location() {
  const embedded::CallResult r = call_lisp("MODEL", "LAST-FAILURE-LOCATION");
  if (!r.ok()) return std::nullopt;
  const std::vector<embedded::Value> parts = embedded::list_elements(r.value());
  // Expects (source start end). ("a.lisp" 10 25) fills everything; with NIL as the end, `end`
  // stays unset, and a source that is not a string leaves `source` empty. Without an integer start
  // there is no location to give.
  if (parts.size() != 3 || !parts[1].is_integer()) return std::nullopt;
  FailureLocation at;
  if (parts[0].is_string()) at.source = parts[0].to_utf8();
  at.start = static_cast<int>(parts[1].to_integer());
  if (parts[2].is_integer()) at.end = static_cast<int>(parts[2].to_integer());
  return at;
}

bool input_complete_p(const std::string& text, const std::string& language_name) {
  auto r = call_lisp("MODEL", "%FACADE-INPUT-COMPLETE-P",
                          {embedded::make_string(text), embedded::make_string(language_name)});
  // A failed check counts as complete, so the text goes on to evaluation, where the error can be
  // reported.
  return !r.ok() || !r.value().is_nil();
}

// No context is passed, so this cannot single out one window's evaluation.
bool abort_evaluation() { return progress::abort_all_runs(); }

std::vector<OutputItem> course_listener_messages() {
  std::vector<OutputItem> items;
  auto r = call_lisp("MODEL", "%FACADE-LISTENER-MESSAGES");
  if (!r.ok()) return items;
  for (const auto& entry : embedded::list_elements(r.value())) {
    auto parts = embedded::list_elements(entry);
    // Entries that are not (kind texts) pairs are skipped; the others keep their order.
    if (parts.size() != 2) continue;
    items.push_back(OutputItem{kind_of(parts[0].to_utf8()), texts_of(parts[1])});
  }
  return items;
}

std::string current_course_description() {
  auto r = call_lisp("MODEL", "%FACADE-COURSE-DESCRIPTION");
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

std::string listener_text(const OutputItem& item) {
  std::string out;
  // The last text gets a newline too: "1" and "2" give "1\n2\n", and an item without texts gives
  // an empty string.
  for (const auto& text : item.texts) {
    out += text;
    out += '\n';
  }
  return out;
}

void install_evaluator_bindings() {
  // (%CONTEXT-WRITE id kind texts): one printer call of an evaluation context.
  embedded::define_function("MODEL", "%CONTEXT-WRITE", [](const std::vector<embedded::Value>& args) {
    // at() makes a call with too few arguments throw, where plain indexing would read past the
    // vector.
    const long long id = args.at(0).to_integer();
    model::OutputItem item{model::kind_of(args.at(1).to_utf8()), model::texts_of(args.at(2))};
    model::OutputSink output;
    {
      std::lock_guard<std::mutex> lock(model::registry_mutex);
      auto it = model::registry.find(id);
      if (it != model::registry.end()) output = it->second;
    }
    if (output) output(item);
    return embedded::nil();
  });
}

}  // namespace model
