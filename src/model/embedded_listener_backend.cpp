#include "model/embedded_listener_backend.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "embedded/boundary.h"
#include "model/internal/handle_value.h"

namespace model {
namespace {

// T when the reader finds one whole expression; NIL when the text ends inside one or is empty.
// Reader errors count as complete: the evaluation reports them.
constexpr const char* kCompletePSource = R"lisp(
(lambda (text package)
  (let ((*package* (or (find-package package) *package*))
        (*read-eval* nil))
    (handler-case (progn (read-from-string text) t)
      (end-of-file () nil)
      (error () t))))
)lisp";

// Reads one expression, refuses anything but whitespace and comments after it, evaluates it and
// returns (status item...), status :OK, :ERROR or :ABORTED, each item (kind text...). Output written
// to *STANDARD-OUTPUT* becomes :PRINT items; nothing waits for standard input.
constexpr const char* kEvaluateSource = R"lisp(
(lambda (text package)
  (let* ((*package* (or (find-package package) *package*))
         (*read-eval* nil)
         (items '())
         (out (make-string-output-stream))
         (in (make-string-input-stream "")))
    (labels ((flush ()
               (let ((s (get-output-stream-string out)))
                 (when (plusp (length s)) (push (list :print s) items))))
             (note (kind text) (flush) (push (list kind text) items))
             (report (c)
               (handler-case (princ-to-string c)
                 (serious-condition () (format nil "#<~a>" (type-of c))))))
      (let ((status
              (block run
                (restart-case
                    (handler-bind
                        ((warning (lambda (w)
                                    (note :warning (report w))
                                    (let ((r (find-restart 'muffle-warning w)))
                                      (when r (invoke-restart r)))))
                         (serious-condition (lambda (c)
                                              (note :error (report c))
                                              (return-from run :error))))
                      (let* ((*standard-output* out)
                             (*standard-input* in)
                             (*terminal-io* (make-two-way-stream in out))
                             (*query-io* *terminal-io*)
                             (*debug-io* *terminal-io*))
                        (multiple-value-bind (form end) (read-from-string text)
                          (let* ((marker (list :none))
                                 (rest (handler-case (read-from-string text nil marker :start end)
                                         (end-of-file () t))))
                            (unless (eq rest marker)
                              (error "Not a symbolic expression: ~a. " text)))
                          (let* ((values (multiple-value-list (eval form)))
                                 (texts (mapcar #'prin1-to-string values)))
                            (flush)
                            (push (cons :normal texts) items)
                            :ok))))
                  (abort ()
                    :report "Abandon the evaluation."
                    (values :aborted))))))
        (flush)
        (cons status (nreverse items))))))
)lisp";

embedded::Value function_from(const char* source) {
  embedded::CallResult r = embedded::eval_text(source, "CL-USER");
  if (!r.ok()) throw std::runtime_error("The listener could not be prepared: " + r.message);
  return r.value();
}

embedded::Value lisp_car(const embedded::Value& v) { return embedded::call_or_throw("COMMON-LISP", "CAR", {v}); }
embedded::Value lisp_cdr(const embedded::Value& v) { return embedded::call_or_throw("COMMON-LISP", "CDR", {v}); }

std::vector<embedded::Value> list_items(embedded::Value list) {
  std::vector<embedded::Value> items;
  while (list.is_cons()) {
    items.push_back(lisp_car(list));
    list = lisp_cdr(list);
  }
  return items;
}

OutputKind kind_named(const std::string& name) {
  if (name == "PRINT") return OutputKind::Print;
  if (name == "WARNING") return OutputKind::Warning;
  if (name == "ERROR") return OutputKind::Error;
  return OutputKind::Normal;
}

}  // namespace

bool ListenerBackend::course_language_p(const std::string& language_name) const {
  const std::string own = course_language_name();
  return std::equal(own.begin(), own.end(), language_name.begin(), language_name.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
}

EmbeddedListenerBackend::EmbeddedListenerBackend(std::string course_language_name, std::string package)
    : course_language_name_(std::move(course_language_name)),
      package_(std::move(package)),
      complete_p_(function_from(kCompletePSource)),
      evaluate_(function_from(kEvaluateSource)) {}

bool EmbeddedListenerBackend::input_complete_p(const std::string& text, const std::string&) {
  embedded::CallResult r = embedded::call(complete_p_, {embedded::make_string(text), embedded::make_string(package_)});
  // Should the check itself fail, let the evaluation speak.
  return !r.ok() || !r.value().is_nil();
}

EvalOutcome EmbeddedListenerBackend::evaluate(const std::string& text, const std::string& language_name,
                                              const OutputSink& sink) {
  if (!input_complete_p(text, language_name)) return EvalOutcome::Incomplete;
  embedded::CallResult r = embedded::call(evaluate_, {embedded::make_string(text), embedded::make_string(package_)});
  if (r.status == embedded::CallResult::Status::Aborted) return EvalOutcome::Aborted;
  if (!r.ok()) {
    sink(OutputItem{OutputKind::Error, {r.message}});
    return EvalOutcome::Failed;
  }
  std::vector<embedded::Value> parts = list_items(r.value());
  if (parts.empty()) return EvalOutcome::Failed;
  const std::string status = parts.front().to_utf8();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::vector<embedded::Value> item = list_items(parts[i]);
    if (item.empty()) continue;
    OutputItem out{kind_named(item.front().to_utf8()), {}};
    for (std::size_t j = 1; j < item.size(); ++j) out.texts.push_back(item[j].to_utf8());
    if (!out.texts.empty()) sink(out);
  }
  if (status == "OK") return EvalOutcome::Completed;
  if (status == "ABORTED") return EvalOutcome::Aborted;
  return EvalOutcome::Failed;
}

std::string EmbeddedListenerBackend::print_value(const Handle& value, bool readably) {
  embedded::CallResult r =
      embedded::call("COMMON-LISP", readably ? "PRIN1-TO-STRING" : "PRINC-TO-STRING", {handle_value(value)});
  if (!r.ok()) return "#<unprintable object: " + r.message + ">";
  return r.value().to_utf8();
}

}  // namespace model
