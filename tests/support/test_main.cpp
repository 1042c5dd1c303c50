// Test entry point: a private home, the real Lisp system booted, and a QApplication on Qt's
// offscreen platform, as the program has them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstdio>

#include "app/application.h"
#include "app/lisp_bindings.h"
#include "ide/window_services.h"
#include "embedded/lisp_modules.h"
#include "embedded/runtime.h"
#include "shell/startup.h"
#include "support/temp_env.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::TempEnv env;  // outlives the application and every test
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  app::Application app(argc, argv);  // the program's own, with its unhandled-error handler
  ide::install_window_services();
  return RUN_ALL_TESTS();
}
