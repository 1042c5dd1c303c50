// The program's entry point: boots the embedded Lisp system and runs the start-up.
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/lisp_bindings.h"
#include "app/startup_steps.h"
#include "ide/display_loss.h"
#include "ide/teacher_interface.h"
#include "ide/warning_display.h"
#include "ide/window_services.h"
#include "model/program.h"
#include "shell/build_settings.h"
#include "shell/course_server.h"
#include "shell/error_log.h"
#include "shell/paths.h"
#include "shell/start_options.h"
#include "shell/startup.h"
#include "shell/user_warning.h"
#include "shell/version.h"

int main(int argc, char** argv) {
  if (shell::asks_for_version(argc, argv)) {
    std::fputs(shell::version_text("varnix").c_str(), stdout);
    return 0;
  }
  // Lisp boots first, on this thread, before Qt creates any thread of its own.
  const model::ProgramBoot boot = model::boot_program(argc, argv);
  if (boot.ok) app::install_all_lisp_bindings();

  std::vector<std::string> args(argv + 1, argv + argc);
  shell::ParsedOptions parsed = shell::parse_start_options(args);
  if (parsed.options.exit_when_lisp_ready) {
    std::puts(boot.ok ? "Lisp runtime ready" : boot.error.c_str());
    return boot.ok ? 0 : 1;
  }
  if (parsed.options.help) {
    std::fputs(shell::start_options_usage().c_str(), stdout);
    return 0;
  }
  if (!boot.ok) std::fprintf(stderr, "varnix: %s\n", boot.error.c_str());

  app::Application app(argc, argv);
  ide::install_display_loss_handler();
  ide::install_window_services();
  QApplication::setApplicationName("VX Varnix");
  // The desktop entry's name: the desktop groups the windows under its icon (Wayland's app id).
  QGuiApplication::setDesktopFileName(shell::build::kApplicationId);
  QApplication::setWindowIcon(QIcon::fromTheme(shell::build::kApplicationId));
  if (parsed.options.scripted_p()) {
    // A scripted session waits for nobody: warnings and messages go to standard error.
    utils::set_warning_display([](const std::string& text) { std::fprintf(stderr, "Warning: %s\n", text.c_str()); });
    shell::set_message_presenter([](shell::MessageKind kind, const std::string& text) {
      std::fprintf(stderr, "%s: %s\n", kind == shell::MessageKind::Error ? "Error" : "Warning", text.c_str());
    });
  } else {
    ide::install_warning_display();
  }
  if (!boot.ok) {
    QMessageBox::critical(nullptr, "VX Varnix", QString::fromStdString(boot.error));
    return 1;
  }
  for (const std::string& e : parsed.errors) std::fprintf(stderr, "varnix: %s\n", e.c_str());

  shell::use_course_server(parsed.options);

  ide::install_teacher_password_dialog();
  app::plug_startup_steps();
  shell::StartupResult started = shell::main(parsed.options);
  if (!started.completed) {
    // An abandoned start-up opens no window: the program ends.
    std::fprintf(stderr, "varnix: the start-up was abandoned%s%s\n", started.error.empty() ? "" : ": ",
                 started.error.c_str());
    return 1;
  }
  int status = app.exec();
  shell::shutdown();
  return status;
}
