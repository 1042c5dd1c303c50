// The program's entry point: boots the embedded Lisp system and runs the start-up.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

#include "courses/lisp_bindings.h"
#include "language/embedded/lisp_modules.h"
#include "language/embedded/runtime.h"
#include "shell/error_log.h"
#include "shell/start_options.h"
#include "shell/user_warning.h"

int main(int argc, char** argv) {
  // Lisp boots first, on this thread, before Qt creates any thread of its own.
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (boot.ok) courses::install_lisp_bindings();

  if (boot.ok) {
    shell::install_error_log_bindings();
    shell::install_user_warning_bindings();
  }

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

  QApplication app(argc, argv);
  QApplication::setApplicationName("VX Varnix");
  if (!boot.ok) {
    QMessageBox::critical(nullptr, "VX Varnix", QString::fromStdString(boot.error));
    return 1;
  }
  for (const std::string& e : parsed.errors) std::fprintf(stderr, "varnix: %s\n", e.c_str());

  QLabel placeholder("VX Varnix: start-up complete.");
  placeholder.setMinimumSize(480, 200);
  placeholder.setAlignment(Qt::AlignCenter);
  placeholder.show();
  return app.exec();
}
