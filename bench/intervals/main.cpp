// Interval scanning on a 2000-line course source: the memoised scanner of the minimal syntax
// against reading from every start with the reader (what any other syntax gets), side by side;
// and the scans on the typing path (the interval scanner, the editor's colouring and indentation).
// `intervals_bench --typing-path N` runs only those, N times, without the Lisp system, so that a
// whole-process timing measures them. Not a test: it prints timings.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "embedded/boundary.h"
#include "ide/lisp_indentation.h"
#include "ide/lisp_lexer.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "model/language/interval_scanner.h"
#include "model/language/lisp_bindings.h"

namespace {

// A source of realistic shape: definitions of a few lines to a dozen, comments, strings with
// parentheses, Czech identifiers and documentation.
std::string make_source(int lines) {
  std::string text;
  int line = 0;
  for (int i = 0; line < lines; ++i) {
    std::string n = std::to_string(i);
    text += ";; Funkce číslo " + n + ": počítá (něco) podle zadání\n";
    text += "(defun spočti-" + n + " (seznam &optional (krok 1))\n";
    text += "  \"Vrací součet prvků; řetězec se závorkami ( a ) nevadí.\"\n";
    text += "  (let ((součet 0)\n";
    text += "        (počet (length seznam)))\n";
    text += "    (dolist (x seznam)\n";
    text += "      (when (numberp x)\n";
    text += "        (setf součet (+ součet (* x krok)))))  ; přičti\n";
    text += "    (list součet počet #(1 2 3) \"(\" 3/4 -2.5e3)))\n";
    text += "\n";
    line += 10;
  }
  return text;
}

double milliseconds(const std::chrono::steady_clock::duration& d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Runs FORM (a function of the text and a readtable) REPEAT times; returns ms per run.
double time_form(const embedded::Value& function, const embedded::Value& text,
                 const embedded::Value& readtable, int repeat, std::string* result) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    embedded::CallResult r = embedded::call(function, {text, readtable});
    if (!r.ok()) {
      std::fprintf(stderr, "failed: %s\n", r.message.c_str());
      return -1;
    }
    if (i == 0 && result) *result = r.value().print();
  }
  return milliseconds(std::chrono::steady_clock::now() - start) / repeat;
}

// The scans a keystroke can cause, on the whole source, REPEAT times each; prints ms per run.
void time_typing_path(const std::string& source, int repeat) {
  const std::u32string characters = language::decode_utf8(source);
  const QString utf16 = QString::fromStdString(source);
  std::size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) sink += language::IntervalScanner(characters).entries(language::ScanStep::Line).size();
  const double intervals = milliseconds(std::chrono::steady_clock::now() - start) / repeat;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    ide::LispScanState state;
    std::vector<ide::LispScanState> line_ends;
    sink += ide::scan_lisp_tokens(source, state, &line_ends).size() + line_ends.size();
  }
  const double colouring = milliseconds(std::chrono::steady_clock::now() - start) / repeat;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) sink += static_cast<std::size_t>(ide::lisp_indent_column(utf16, ide::LispIndentRules()));
  const double indentation = milliseconds(std::chrono::steady_clock::now() - start) / repeat;
  std::printf("typing path, %d runs: interval scanner %.3f ms, colouring %.3f ms, indentation %.3f ms (%zu)\n", repeat,
              intervals, colouring, indentation, sink);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--typing-path") {
    time_typing_path(make_source(2000), std::max(1, std::atoi(argv[2])));
    return 0;
  }
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  language::install_lisp_bindings();
  const std::string source = make_source(2000);
  embedded::Value text = embedded::make_string(source);
  embedded::call_or_throw("CL", "SET", {embedded::symbol("CL-USER", "*TEXT*"), text});
  // intervals_bench --eval FORM...: times each form (with CL-USER::*TEXT* the source).
  if (argc > 2 && std::string(argv[1]) == "--eval") {
    for (int i = 2; i < argc; ++i) {
      auto start = std::chrono::steady_clock::now();
      embedded::CallResult r = embedded::eval_text(argv[i]);
      std::printf("%8.1f ms  %s -> %s\n", milliseconds(std::chrono::steady_clock::now() - start), argv[i],
                  r.ok() ? r.value().print().substr(0, 60).c_str() : r.message.c_str());
    }
    return 0;
  }
  embedded::Value minimal = embedded::call_or_throw("CL", "SYMBOL-VALUE", {embedded::symbol("MODEL", "*MINIMAL-READTABLE*")});
  // The same syntax with one unrelated change: the scanner no longer answers, the reader does.
  embedded::Value other = embedded::eval_text(
      "(let ((rt (copy-readtable model::*minimal-readtable*)))"
      "  (set-macro-character #\\! (lambda (s c) (declare (ignore s c)) :bang) nil rt) rt)").value();

  struct Operation {
    const char* name;
    const char* lambda;
  };
  const std::vector<Operation> operations = {
      {"top-level intervals, by line (EXPR-AT-POS's scan)",
       "(lambda (text rt) (let ((*readtable* rt)) (length (model::str-top-level-expr-intervals text))))"},
      {"expression at a position near the end",
       "(lambda (text rt) (let ((*readtable* rt)) (nth-value 1 (model::expr-at-pos text (- (length text) 3)))))"},
      {"intervals for evaluating the whole text",
       "(lambda (text rt) (let ((*readtable* rt)) (length (model::top-level-expression-intervals text))))"},
      {"top-level intervals, reading from every character",
       "(lambda (text rt) (let ((*readtable* rt)) (length (model::str-top-level-expr-intervals text :step-by :character))))"},
  };
  const std::u32string characters = language::decode_utf8(source);
  std::printf("Interval scanning, %zu characters (%zu bytes), 2000 lines, %zu top-level forms\n",
              characters.size(), source.size(), static_cast<size_t>(2000 / 10));
  {
    auto start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    for (int i = 0; i < 10; ++i) count += language::IntervalScanner(characters).entries(language::ScanStep::Line).size();
    std::printf("C++ scanner alone, entries from every line start: %.2f ms (%zu entries)\n",
                milliseconds(std::chrono::steady_clock::now() - start) / 10, count / 10);
  }
  time_typing_path(source, 20);
  std::printf("%-52s %12s %12s %8s\n", "operation", "scanner ms", "reader ms", "ratio");
  for (const Operation& op : operations) {
    embedded::Value function = embedded::eval_text(std::string("(compile nil '") + op.lambda + ")").value();
    std::string fast_result, slow_result;
    int repeat = std::string(op.name).find("every character") != std::string::npos ? 2 : 10;
    double fast = time_form(function, text, minimal, repeat, &fast_result);
    double slow = time_form(function, text, other, repeat, &slow_result);
    std::printf("%-52s %12.1f %12.1f %7.1fx%s\n", op.name, fast, slow, slow / fast,
                fast_result == slow_result ? "" : "  RESULTS DIFFER");
  }
  return 0;
}
