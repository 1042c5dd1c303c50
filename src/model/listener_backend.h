#pragma once
// What the listener and the code editors need from the model: whether an input is a complete
// expression, evaluating it with its output delivered as items, aborting a running evaluation, and
// for the editors reading and saving course files, their read-only and evaluability rules,
// evaluating with a definition location, loading files, the definition sites of language elements
// and the symbols the editors report. The windows see only this; the course evaluation implements
// it, and EmbeddedListenerBackend evaluates plain Lisp meanwhile. The plain types are declared in
// evaluation.h, course_files.h and definitions.h beside it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/course_callbacks.h"
#include "model/course_files.h"
#include "model/definitions.h"
#include "model/evaluation.h"
#include "model/handle.h"

namespace model {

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
  virtual std::string print_value(const Handle& value, bool readably) = 0;

  // ---- course files (COURSE-READ-SOURCE-FILE, COURSE-SAVE-SOURCE-FILE) ----
  // The package in which the default implementations below read.
  virtual std::string lisp_package() const { return "CL-USER"; }
  // The course whose methods read, save and judge files (NIL: none, the course layer's defaults).
  virtual Handle lisp_course() const { return Handle(); }
  // Throws std::runtime_error with a message when the file cannot be read.
  virtual SourceFile read_source_file(const std::string& path);
  // Writes the metadata line and the text, atomically; throws std::runtime_error on failure.
  virtual void save_source_file(const std::string& path, const std::string& text, const FileMetadata& metadata);
  virtual ReadOnlyReason file_read_only_p(const std::string& path, const FileMetadata& metadata);
  virtual CannotCompileReason file_cannot_compile_p(const std::string& path, const FileMetadata& metadata);
  // COURSE-SOURCE-CHANGE: the file's text was changed in an editor.
  virtual void source_changed(const std::string& path) { (void)path; }

  // ---- the window's course callbacks ----
  // IDE-INTERFACE-INSTALL-COURSE-CALLBACKS: the main window gives its callbacks when it is made
  // and again after each course change. The course evaluation calls them itself; this stand-in
  // calls them around evaluate() and load_source().
  virtual void set_course_callbacks(CourseCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  // COURSE-LISTENER-MESSAGES: what the last load of the course printed (";; File ..." lines,
  // the warnings and errors), oldest first, for the window's listener.
  virtual std::vector<OutputItem> course_listener_messages() { return {}; }

  // ---- evaluation for the editors ----
  virtual ExpressionAt expression_at(const std::string& text, int position, const std::string& language_name);
  // Evaluates one expression text with the definition location bound.
  virtual EvalOutcome evaluate_expression(const std::string& text, const std::string& language_name,
                                          const DefinitionLocation& location, const OutputSink& sink);
  // "Evaluate Expression" of a code editor: the expression at or left of the position of the whole
  // text, evaluated with the file and lecture as its definition location. The default finds it
  // with expression_at (a reading error goes to the sink as :ERROR) and evaluates it with
  // evaluate_expression; a course evaluation that reads at the position itself overrides this.
  // True when an aborted evaluation has printed "Aborted." itself (else the editor writes it).
  virtual bool prints_aborted_p() const { return false; }
  virtual EvalOutcome evaluate_at_position(const std::string& text, int position, const std::string& language_name,
                                           const std::string& source, std::optional<long long> lecture,
                                           const OutputSink& sink);
  // COURSE-LOAD-SOURCE: evaluates the saved file's expressions in order.
  virtual EvalOutcome load_source(const std::string& path, const OutputSink& sink);
  // Where the last evaluation of an editor (Evaluate Expression, Evaluate All) failed, if it did.
  virtual std::optional<FailureLocation> last_failure() { return std::nullopt; }
  // COURSE-LOAD-SOURCES with :FROM-FILE: loads the files the file requires (the stand-in loads
  // the file itself); an error in one file goes on with the next.
  virtual EvalOutcome load_required_files(const std::optional<std::string>& from_file, const OutputSink& sink);

  // ---- definition locations of the language elements of a file ----
  virtual std::vector<DefinitionSite> definition_sites(const std::string& path) {
    (void)path;
    return {};
  }
  // The interval of an element after its file's editor closed (none: the points were invalid).
  virtual void store_definition_interval(const std::string& element, const std::optional<Interval>& interval) {
    (void)element;
    (void)interval;
  }

  // ---- symbols the editors report ----
  // NEAREST-OPERATOR of the text before the cursor: the name of a function, or nothing.
  virtual std::optional<std::string> nearest_operator(const std::string& text, const std::string& language_name);
  // UTILS::SINGLE-SYMBOL-STRING-P with the neighbouring characters (0: none): the symbol's name.
  virtual std::optional<std::string> selected_symbol(const std::string& text, char32_t left, char32_t right,
                                                     const std::string& language_name);
  // SYMBOL-SYNTAX of a symbol name, if it has one.
  virtual std::optional<std::string> symbol_syntax(const std::string& symbol_name) {
    (void)symbol_name;
    return std::nullopt;
  }

 protected:
  CourseCallbacks callbacks_;

 private:
  EvalOutcome load_expressions(const std::string& path, const OutputSink& sink);
};

}  // namespace model
