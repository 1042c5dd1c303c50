#include "app/application.h"

#include "shell/startup.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    shell::report_unhandled_error(e.what(), true);
  } catch (...) {
    shell::report_unhandled_error("An unknown C++ exception.", true);
  }
  return false;  // the callback is abandoned; the program goes on
}

}  // namespace app
