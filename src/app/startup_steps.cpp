#include "app/startup_steps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "model/courses/library_signatures.h"
#include "model/courses/startup_steps.h"
#include "model/course_listener_backend.h"
#include "ide/ide_interface.h"
#include "ide/keyboard_shortcuts.h"
#include "ide/termination_close.h"
#include "ide/listener_editor.h"
#include "ide/teacher_interface.h"
#include "model/course_choice.h"
#include "model/program.h"
#include "net/course_sync.h"
#include "net/network.h"
#include "shell/build_settings.h"
#include "shell/error_log.h"
#include "shell/patches.h"
#include "shell/preferences_accessors.h"
#include "shell/startup.h"
#include "shell/user_warning.h"

namespace app {
namespace {

// An error of a start-up step has been logged on the worker; it is reported like any unhandled
// error, and both it and an Abort abandon the start-up (no main window is opened).
void finish_step(const model::StepResult& r) {
  if (r.status == model::StepResult::Status::Aborted) throw shell::StartupAbandoned("aborted");
  if (r.status == model::StepResult::Status::Failed) {
    shell::show_unhandled_error(true);
    throw shell::StartupAbandoned(r.message);
  }
}

// What the window title shows of the current course.
ide::CourseSummary current_course_summary() {
  const model::CourseSummaryData c = model::current_course_summary();
  return ide::CourseSummary{QString::fromStdString(c.name), c.lecture, QString::fromStdString(c.lecture_title)};
}

// The course file MAKE-NEW-COURSE names to show first (the last of the course's default files).
std::optional<QString> first_file;

// The main window and what it evaluates with; they live until the program ends.
std::unique_ptr<model::ListenerBackend> listener_backend;
std::unique_ptr<ide::IdeInterface> main_window;
bool print_listener_at_close = false;

// One typed character as the keyboard delivers it: a key press carrying the text, then the release.
void type_character(QWidget* target, QChar ch) {
  if (ch == '\n') {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(target, &release);
    return;
  }
  // Printable ASCII keys have the code of the (upper-case) character; others are just their text.
  const ushort u = ch.toUpper().unicode();
  const int key = u >= 0x20 && u < 0x7f ? int(u) : int(Qt::Key_unknown);
  const QString text(ch);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

// The scripted session: each input typed into the visible listener and Return pressed, once the
// listener is idle; then, if asked, the window closes as if the user closed it.
void run_listener_inputs(QPointer<ide::IdeInterface> window, std::vector<std::string> inputs, std::size_t next,
                         bool quit_after) {
  if (!window) return;
  ide::ListenerEditor* listener = window->listener();
  if (listener && listener->evaluating_p()) {
    QTimer::singleShot(10, window, [=] { run_listener_inputs(window, inputs, next, quit_after); });
    return;
  }
  if (next < inputs.size() && listener) {
    for (QChar ch : QString::fromStdString(inputs[next])) type_character(listener, ch);
    type_character(listener, '\n');
    QTimer::singleShot(0, window, [=] { run_listener_inputs(window, inputs, next + 1, quit_after); });
    return;
  }
  if (quit_after) window->close();
}

// IDE-INTERFACE-INIT: the main window, then each start-up warning in a message box of its own,
// the most recent first, once the window is on screen. A scripted session writes the warnings to
// standard error instead and then types its listener inputs.
void ide_interface_init(const shell::StartOptions& options, const shell::StartupWarnings& warnings) {
  // The listener reads and evaluates in the current course, through COURSE-EVAL.
  listener_backend = std::make_unique<model::CourseListenerBackend>();
  main_window = std::make_unique<ide::IdeInterface>(*listener_backend, current_course_summary(), first_file);
  ide::teacher_mode_init(*main_window);
  // The mirror's shortcut files, read as data; a bad form is skipped with a log line.
  if (options.load_shortcuts_p) ide::load_keyboard_shortcuts(*main_window);
  print_listener_at_close = options.print_listener;
  std::deque<std::string> pending = warnings.list();
  const bool scripted = options.scripted_p();
  QPointer<ide::IdeInterface> window(main_window.get());
  QObject::connect(main_window.get(), &ide::IdeInterface::interface_shown, main_window.get(),
                   [pending, scripted, window, inputs = options.listener_inputs, quit = options.quit_after_input] {
                     for (const std::string& w : pending) {
                       if (scripted) std::fprintf(stderr, "Warning: %s\n", w.c_str());
                       else shell::show_message(shell::MessageKind::Warning, w);
                     }
                     if (scripted) QTimer::singleShot(0, window, [=] { run_listener_inputs(window, inputs, 0, quit); });
                   });
  if (options.print_listener) {
    // When the window closes (the listener still holds its text): its whole text on standard output.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, main_window.get(), [window] {
      if (!window || !print_listener_at_close) return;
      print_listener_at_close = false;
      if (ide::ListenerEditor* l = window->listener()) {
        const QByteArray text = l->toPlainText().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }
    });
  }
  ide::close_on_termination(main_window.get());
  main_window->show();
}

}  // namespace

void plug_startup_steps() {
  // [Log, warnings] the error log and the start-up warning list.
  shell::install_error_log_startup_plugins();
  // [Patches] INIT-PATCHES, development patches compiled from ../Patches/ of the sources, patches loaded.
  shell::install_patch_startup_plugins(shell::build::kDevelopmentSourceDir);
  shell::StartupPlugins& p = shell::startup_plugins();
  // [Network] the minimal-version check against the server.
  p.check_app_version = [] { return net::check_app_version(shell::program_version()); };
  // [Patches] "patches/" mirrored (only patch files, spare ones deleted); loading patches comes later.
  p.sync_patches = [] { net::sync_patches(); };
  // [Root mirror] everything but courses/, minimal-version.txt and patches/, behind a progress dialog.
  p.sync_root = [] { finish_step(model::run_with_progress("Downloading new files and initializing…", "SYNC-ROOT-RUN")); };
  // [Main window]
  p.ide_interface_init = ide_interface_init;
  p.shutdown = [] {
    main_window.reset();
    listener_backend.reset();
  };
  // [Course] a fresh property-list cache, then the current course of the preferences, made behind
  // its own progress dialog ("Initializing Course…"). An error there has been logged by the run;
  // like the other runs' errors it is reported and abandons the start-up.
  p.reset_course_plists = [] { model::reset_course_plists(); };
  p.make_new_course = [](const shell::StartOptions& options) {
    // Keys given with --trust-library-key count for this run's course libraries.
    for (const std::string& key : options.trusted_library_keys)
      if (!courses::add_trusted_library_key(key)) utils::user_warn("Not a public key (64 hex digits): " + key);
    // --development-libraries with --library-sources DIR: the course libraries compiled from DIR/NAME/.
    courses::set_development_libraries(options, options.library_sources);
    std::optional<std::string> file;
    const model::StepResult r = model::make_startup_course(file);
    if (file) first_file = QString::fromStdString(*file);
    finish_step(r);
  };
}

}  // namespace app
