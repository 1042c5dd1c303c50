// varnix-cli: the terminal listener. The same start-up and course load as varnix, without windows;
// then either the --eval/--load evaluations given (standard output: exactly what they write to
// the listener) or a read-evaluate-print loop whose standard output is the listener's transcript.
// Progress and course-load messages go to standard error.
#include <QCoreApplication>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_tests.h"
#include "app/lisp_bindings.h"
#include "app/terminal_interrupt.h"
#include "model/courses/library_signatures.h"
#include "model/courses/startup_steps.h"
#include "model/program.h"
#include "model/evaluator.h"
#include "net/course_sync.h"
#include "net/network.h"
#include "shell/build_settings.h"
#include "shell/course_server.h"
#include "shell/paths.h"
#include "shell/patches.h"
#include "shell/start_options.h"
#include "shell/startup.h"
#include "shell/version.h"

namespace {

struct Step {
  enum class Kind { Eval, Load } kind;
  std::string text;
};

struct CliOptions {
  courses::CourseChoice course;
  std::vector<Step> steps;
  // Arguments parse() does not know, in their given order; main hands them to
  // shell::parse_start_options, whose errors then join the ones below.
  std::vector<std::string> start_args;  // for the start options of varnix
  std::vector<std::string> errors;
  bool help = false;
};

// The whole text must be one decimal int. from_chars skips no blanks and takes no plus sign, and
// it stops at the first other character, so "12a" leaves p before the end and gives nullopt; empty
// text and a number too large for int set ec.
std::optional<int> parse_int(const std::string& text) {
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return value;
}

// Errors are gathered rather than ending the parse, so main can show all of them in one run.
CliOptions parse(const std::vector<std::string>& args) {
  CliOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--eval --help" evaluates the text
    // --help. Moving i on keeps the loop from reading the value as an option; a still refers to
    // the option itself, which the later messages rely on.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        o.errors.push_back(a + " needs " + what + ".");
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--eval") {
      if (auto v = value("an expression")) o.steps.push_back({Step::Kind::Eval, *v});
    } else if (a == "--load") {
      if (auto v = value("a file")) o.steps.push_back({Step::Kind::Load, *v});
    } else if (a == "--course") {
      if (auto v = value("a course name")) o.course.name = *v;
    } else if (a == "--year" || a == "--lecture") {
      if (auto v = value("a number")) {
        auto n = parse_int(*v);
        if (!n || *n <= 0) o.errors.push_back("Not a number for " + a + ": " + *v);
        else if (a == "--year") o.course.year = *n;
        else o.course.lecture = *n;
      }
    } else if (a == "--library-sources") {
      if (auto v = value("a directory")) o.course.library_sources = *v;
    } else if (a == "--trust-library-key") {
      if (auto v = value("a public key")) {
        // Takes effect during the parse instead of being stored in CliOptions, so the key is
        // already known when the course loads.
        if (!courses::add_trusted_library_key(*v)) o.errors.push_back("Not a public key (64 hex digits): " + *v);
      }
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else {
      // The value of such an option is not recognised here either: it comes round as the next
      // argument and normally lands behind its option, as the shell's parser needs it.
      o.start_args.push_back(a);
    }
  }
  return o;
}

const char* kUsage =
    "Usage: varnix-cli [options]\n"
    "  --year N                 the academic year of the course\n"
    "  --course NAME            the course\n"
    "  --lecture N              the current lecture\n"
    "  --eval EXPR              evaluate EXPR as the listener does (repeatable)\n"
    "  --load FILE              evaluate all of FILE as an editor does, also a file of another\n"
    "                           course or year or without a metadata line (repeatable)\n"
    "  --library-sources DIR    development libraries: the sources of course NAME in DIR/NAME/\n"
    "  --trust-library-key HEX  trust this Ed25519 public key for course libraries in this run\n"
    "  --version                show the version\n"
    "Without --eval and --load, a listener on standard input.\n"
    "  --test-solutions ...     check a class's solutions against course tests (--test-solutions --help)\n"
    "  --check-tests FILE [--group G]  read FILE whole as the course's tests file; its problems as\n"
    "                           FILE:LINE: reason on standard error (exit status 2), its tests\n"
    "                           (of group G) as example TAB name on standard output\n";

// Written whole: a NUL character in a value or an input must not cut the line short.
void write_text_to(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  // Standard output into a pipe or file is buffered in blocks; flushing each item lets a reader
  // see it while the evaluation still runs.
  std::fflush(out);
}

void write_item_to(std::FILE* out, const model::OutputItem& item) { write_text_to(out, model::listener_text(item)); }

// All steps share one context, and a failed step does not stop the later ones; it only turns the
// exit status into 1. No EvaluationInProgress is held here, so Ctrl-C ends the whole run.
int run_steps(const std::vector<Step>& steps) {
  model::EvalContext context([](const model::OutputItem& item) { write_item_to(stdout, item); }, "varnix-cli");
  bool failed = false;
  for (const Step& step : steps) {
    model::EvalStatus status = step.kind == Step::Kind::Eval ? model::evaluate_listener_text(&context, step.text)
                                                              : model::evaluate_file(&context, step.text);
    // No further line can complete a step's text, so unlike in the listener this counts as a
    // failure and is reported here.
    if (status == model::EvalStatus::Incomplete) {
      std::fprintf(stderr, "varnix-cli: incomplete expression: %s\n", step.text.c_str());
      failed = true;
    } else if (status != model::EvalStatus::Completed) {
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

// The listener's transcript: prompt, the input as typed, the results, an empty line, the next
// prompt; an input that is not complete yet continues on the next line.
int run_listener() {
  const std::string prompt = "> ";
  // A terminal already shows what is typed; input from a pipe or file has to be written out, or
  // the transcript would lack it.
  const bool echo = !isatty(STDIN_FILENO);
  model::EvalContext context([](const model::OutputItem& item) { write_item_to(stdout, item); }, "listener");
  bool failed = false;
  std::string input;
  std::fputs(prompt.c_str(), stdout);
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    if (echo) {
      write_text_to(stdout, line + '\n');  // the input shows before a long evaluation starts
    }
    input += line;
    // getline drops the newline. Without it "(+ 1" followed by "2)" would join into "(+ 12)".
    input += '\n';
    if (!model::input_complete_p(input)) continue;
    model::EvalStatus status;
    {
      // The inner block ends this object's life before the next getline, so Ctrl-C at the prompt
      // ends the program again.
      app::EvaluationInProgress evaluation;  // Ctrl-C now aborts it
      status = model::evaluate_listener_text(&context, input);
    }
    // The evaluator may still find the text unfinished; input is kept, and the next line is added
    // to it before the whole is tried again.
    if (status == model::EvalStatus::Incomplete) continue;
    if (status != model::EvalStatus::Completed) failed = true;
    input.clear();
    std::fputs(("\n" + prompt).c_str(), stdout);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}

}  // namespace

// Exit status 2 means the options, the Lisp boot or the start-up failed; after a completed
// start-up the chosen run decides the status.
int main(int argc, char** argv) {
  if (shell::asks_for_version(argc, argv)) {
    std::fputs(shell::version_text("varnix-cli").c_str(), stdout);
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // The batch check of many solutions starts one child of this program per solution.
  if (std::optional<int> status = app::run_batch_tests_if_asked(args)) return *status;
  // Taken before parse(), which would otherwise pass these options on to the shell's parser as
  // unknown to it.
  std::optional<app::BatchChild> batch_child = app::take_batch_child_options(args);
  std::optional<app::TestsFileCheckRequest> tests_check = app::take_check_tests_options(args);

  app::install_terminal_interrupt();
  const model::ProgramBoot boot = model::boot_program(argc, argv);
  if (!boot.ok) {
    std::fprintf(stderr, "varnix-cli: %s\n", boot.error.c_str());
    return 2;
  }
  app::install_all_lisp_bindings();

  CliOptions cli = parse(args);
  shell::ParsedOptions parsed = shell::parse_start_options(cli.start_args);
  // Help wins over errors: "--help --year x" prints the usage and exits with 0.
  if (cli.help || parsed.options.help) {
    std::fputs(kUsage, stdout);
    std::fputs(shell::start_options_usage().c_str(), stdout);
    return 0;
  }
  cli.errors.insert(cli.errors.end(), parsed.errors.begin(), parsed.errors.end());
  if (!cli.errors.empty()) {
    for (const std::string& e : cli.errors) std::fprintf(stderr, "varnix-cli: %s\n", e.c_str());
    return 2;
  }

  // Made after the Lisp boot, since Qt may start threads of its own.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("VX Varnix");
  shell::set_message_presenter([](shell::MessageKind kind, const std::string& text) {
    std::fprintf(stderr, "varnix-cli: %s%s\n", kind == shell::MessageKind::Error ? "error: " : "", text.c_str());
  });
  // The network layer keeps its own switch; --no-network must reach it before anything is mirrored.
  if (parsed.options.use_network_p) net::set_use_network_at_start(*parsed.options.use_network_p);
  shell::use_course_server(parsed.options);

  // Has to precede shell::main, which makes the course.
  if (batch_child) app::prepare_batch_child(*batch_child);
  courses::plug_into_startup(cli.course);
  // The same patches as the window program: mirrored, checked and loaded before the course.
  shell::install_patch_startup_plugins(shell::build::kDevelopmentSourceDir);
  shell::startup_plugins().sync_patches = [] { net::sync_patches(); };
  // The window program opens its main window in this step; here only the warnings remain to be
  // shown.
  shell::startup_plugins().ide_interface_init = [](const shell::StartOptions&, const shell::StartupWarnings& warnings) {
    for (const std::string& w : warnings.list()) std::fprintf(stderr, "varnix-cli: warning: %s\n", w.c_str());
  };
  std::fprintf(stderr, "varnix-cli: loading the course\n");
  shell::StartupResult started = shell::main(parsed.options);
  if (!started.completed) {
    std::fprintf(stderr, "varnix-cli: the start-up was abandoned%s%s\n", started.error.empty() ? "" : ": ",
                 started.error.c_str());
    return 2;
  }
  std::fprintf(stderr, "varnix-cli: course %s\n", model::current_course_description().c_str());
  for (const model::OutputItem& item : model::course_listener_messages()) write_item_to(stderr, item);

  // The first match wins: with --check-tests any --eval and --load steps are not run.
  int status = batch_child   ? app::run_batch_child(*batch_child)
               : tests_check ? app::run_tests_file_check(*tests_check)
               : cli.steps.empty() ? run_listener()
                                   : run_steps(cli.steps);
  // Comes after the run has returned, when its evaluation context is already gone.
  shell::shutdown();
  return status;
}
