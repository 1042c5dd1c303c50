#pragma once
// A listener backend that evaluates plain Common Lisp in CL-USER through the embedding layer, with
// the Lisp reader deciding completeness (end of file inside the input means "keep typing"). Output
// to *STANDARD-OUTPUT* arrives as :PRINT, warnings as :WARNING, errors as :ERROR, values as :NORMAL.
#include <string>

#include "model/listener_backend.h"

namespace model {

class EmbeddedListenerBackend : public ListenerBackend {
 public:
  explicit EmbeddedListenerBackend(std::string course_language_name = "CL-USER",
                                   std::string package = "CL-USER");

  std::string course_language_name() const override { return course_language_name_; }
  bool input_complete_p(const std::string& text, const std::string& language_name) override;
  EvalOutcome evaluate(const std::string& text, const std::string& language_name,
                       const OutputSink& sink) override;
  // Evaluation runs on the calling thread to its end, so there is nothing to interrupt from outside;
  // (ABORT) inside the evaluated code still ends it as aborted.
  bool abort() override { return false; }
  std::string print_value(const Handle& value, bool readably) override;
  std::string lisp_package() const override { return package_; }

 private:
  EvalOutcome evaluate_plain(const std::string& text, const OutputSink& sink);

  std::string course_language_name_;
  std::string package_;
};

}  // namespace model
