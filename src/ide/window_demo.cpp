// Opens the main window around a listener that evaluates Lisp in CL-USER, so the window can be looked
// at while its other panes are still being built.
//   varnix-window-demo [--theme light|dark] [--file NAME] [--eval TEXT]... [--type TEXT]
//                      [--write KIND:TEXT]...
// --eval types TEXT into the listener and presses Return; --type leaves TEXT typed after the prompt;
// --write writes TEXT above the prompt as output of KIND (normal, print, warning, error).
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "ide/embedded_listener_backend.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "language/embedded/lisp_modules.h"
#include "language/embedded/runtime.h"

namespace {

void type_text(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
  }
}

void press_return(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(w, &press);
}

ide::OutputKind kind_named(const QString& name) {
  if (name == "print") return ide::OutputKind::Print;
  if (name == "warning") return ide::OutputKind::Warning;
  if (name == "error") return ide::OutputKind::Error;
  return ide::OutputKind::Normal;
}

}  // namespace

int main(int argc, char** argv) {
  embedded::BootResult boot = embedded::boot(argc, argv, embedded::program_lisp_modules());
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("VX Varnix");

  std::optional<ide::Theme> theme;
  std::optional<QString> file;
  QStringList evals, writes;
  QString typed;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& option = args[i];
    const QString& value = args[i + 1];
    if (option == "--theme") theme = value == "dark" ? ide::Theme::Dark : ide::Theme::Light;
    else if (option == "--file") file = value;
    else if (option == "--eval") evals << value;
    else if (option == "--type") typed = value;
    else if (option == "--write") writes << value;
    else std::fprintf(stderr, "varnix-window-demo: unknown option %s\n", option.toLocal8Bit().constData());
  }

  ide::EmbeddedListenerBackend backend("CL-USER", "CL-USER");
  ide::IdeInterface window(backend, ide::CourseSummary{"VX1", 3, "Functions and recursion"}, file);
  if (theme) window.update_element_theme_colors(*theme);
  window.show();
  QObject::connect(&window, &ide::IdeInterface::interface_shown, &window, [&] {
    ide::ListenerEditor* listener = window.listener();
    for (const QString& e : evals) {
      type_text(listener, e);
      press_return(listener);
    }
    type_text(listener, typed);
    for (const QString& w : writes) {
      const int colon = w.indexOf(':');
      window.write_to_listener(std::vector<std::string>{w.mid(colon + 1).toStdString()}, kind_named(w.left(colon)));
    }
  });
  return app.exec();
}
