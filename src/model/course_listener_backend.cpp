#include "model/course_listener_backend.h"

#include <cstdio>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"

namespace model {
namespace {

// Element ids: the element itself for objects, (symbol class) for the proxies that are made anew
// at each query; ids are never reused.
const char* const kSitesSource = R"((let ((ids (make-hash-table :test 'equal)) (elements (make-hash-table :test 'equal)) (n 0))
  (flet ((key (e) (if (typep e 'vx-symbol-proxy) (list (symbol-proxy-symbol e) (class-name (class-of e))) e))
         (same-file-p (source path)
           (and source (ignore-errors (string= (namestring (pathname source)) (namestring (pathname path)))))))
    (list
     (lambda (path)
       (with-output-to-string (out)
         (when *current-course*
           (dolist (e (course-language-elements *current-course*))
             (let* ((location (le-definition-location e)) (interval (getf location :interval)))
               (when (and (same-file-p (getf location :source) path) (consp interval)
                          (integerp (car interval)) (integerp (cdr interval)))
                 (let ((id (or (gethash (key e) ids)
                               (setf (gethash (key e) ids) (format nil "e~d" (incf n))))))
                   (setf (gethash id elements) e)
                   (format out "~a ~d ~d;" id (car interval) (cdr interval)))))))))
     (lambda (id start end)
       (let ((e (gethash id elements)))
         (when e
           (let ((location (copy-list (le-definition-location e))))
             (if start
                 (setf (getf location :interval) (cons start end))
                 (remf location :interval))
             (setf (le-definition-location e) location)))))))))";

}  // namespace

CourseListenerBackend::CourseListenerBackend()
    : context_(std::make_unique<EvalContext>(
          [this](const OutputItem& item) {
            if (sink_ && *sink_) (*sink_)(item);
          },
          "listener")) {}

std::string CourseListenerBackend::course_language_name() const {
  embedded::CallResult r = embedded::eval_text("(and *current-course* (course-name *current-course*))", "MODEL");
  return r.ok() && r.value().is_string() ? r.value().to_utf8() : std::string();
}

bool CourseListenerBackend::input_complete_p(const std::string& text, const std::string& language_name) {
  return ::model::input_complete_p(text, course_language_p(language_name) ? std::string() : language_name);
}

EvalOutcome CourseListenerBackend::evaluate(const std::string& text, const std::string& language_name,
                                            const OutputSink& sink) {
  sink_ = &sink;
  EvalStatus status = ::model::evaluate_listener_text(
      context_.get(), text, course_language_p(language_name) ? std::string() : language_name);
  sink_ = nullptr;
  return status;
}

std::vector<DefinitionSite> CourseListenerBackend::definition_sites(const std::string& path) {
  if (sites_.is_nil()) {
    embedded::CallResult made = embedded::eval_text(kSitesSource, "MODEL");
    if (!made.ok()) return {};
    sites_ = embedded::call_or_throw("COMMON-LISP", "FIRST", {made.value()});
    store_ = embedded::call_or_throw("COMMON-LISP", "SECOND", {made.value()});
  }
  embedded::CallResult r = embedded::call(sites_, {embedded::make_string(path)});
  std::vector<DefinitionSite> sites;
  if (!r.ok() || !r.value().is_string()) return sites;
  const std::string text = r.value().to_utf8();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(';', at);
    if (end == std::string::npos) break;
    char id[64];
    int start = 0, stop = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "%63s %d %d", id, &start, &stop) == 3)
      sites.push_back({id, {start, stop}});
    at = end + 1;
  }
  return sites;
}

void CourseListenerBackend::store_definition_interval(const std::string& element, const std::optional<Interval>& interval) {
  if (store_.is_nil()) return;
  embedded::call(store_, {embedded::make_string(element),
                          interval ? embedded::make_integer(interval->first) : embedded::nil(),
                          interval ? embedded::make_integer(interval->second) : embedded::nil()});
}

Handle CourseListenerBackend::lisp_course() const {
  embedded::CallResult r = embedded::eval_text("*current-course*", "MODEL");
  return r.ok() ? make_handle(r.value()) : Handle();
}

EvalOutcome CourseListenerBackend::evaluate_at_position(const std::string& text, int position,
                                                        const std::string& language_name, const std::string& source,
                                                        std::optional<long long> lecture, const OutputSink& sink) {
  sink_ = &sink;
  const EvalStatus status = evaluate_editor_expression(
      context_.get(), text, position, source, course_language_p(language_name) ? std::string() : language_name,
      lecture ? std::optional<int>(static_cast<int>(*lecture)) : std::nullopt);
  sink_ = nullptr;
  return status;
}

EvalOutcome CourseListenerBackend::load_source(const std::string& path, const OutputSink& sink) {
  sink_ = &sink;
  const EvalStatus status = evaluate_file(context_.get(), path);
  sink_ = nullptr;
  return status;
}

EvalOutcome CourseListenerBackend::load_required_files(const std::optional<std::string>& from_file,
                                                       const OutputSink& sink) {
  if (!from_file) return EvalOutcome::Completed;
  sink_ = &sink;
  const EvalStatus status = ::model::load_required_files(context_.get(), *from_file);
  sink_ = nullptr;
  return status;
}

bool CourseListenerBackend::abort() { return ::model::abort_evaluation(); }

std::string CourseListenerBackend::print_value(const Handle& value, bool readably) {
  embedded::CallResult r = embedded::call("MODEL", "ELEMENTS-TEXTS",
                                          {embedded::make_list({handle_value(value)}), embedded::make_bool(readably)});
  if (!r.ok() || !r.value().is_cons()) return "#<unprintable object>";
  embedded::CallResult first = embedded::call("COMMON-LISP", "FIRST", {r.value()});
  return first.ok() && first.value().is_string() ? first.value().to_utf8() : "#<unprintable object>";
}

}  // namespace model
