#pragma once
// The application object of the window program: C++ exceptions escaping a GUI callback reach the
// unhandled-error handler, which abandons that callback and keeps the program running.
#include <QApplication>

namespace app {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
