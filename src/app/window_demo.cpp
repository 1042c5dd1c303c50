// Opens the main window around a listener that evaluates Lisp in CL-USER, so the window can be looked
// at while its other panes are still being built.
//   varnix-window-demo [--theme light|dark] [--file NAME] [--open FILE]... [--eval TEXT]...
//                      [--type TEXT] [--write KIND:TEXT]... [--message TEXT]
//                      [--select START:END] [--cursor OFFSET] [--customize-toolbar]
// --eval types TEXT into the listener and presses Return; --type leaves TEXT typed after the prompt;
// --write writes TEXT above the prompt as output of KIND (normal, print, warning, error); --message
// shows TEXT in the helper line. --open opens a course file in an editor (the last one shown);
// --select selects characters START to END in it, --cursor puts the cursor at OFFSET (for brace
// matching), --customize-toolbar opens the toolbar customisation dialog.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/lisp_bindings.h"
#include "ide/code_editor.h"
#include "model/embedded_listener_backend.h"
#include "ide/helper_line.h"
#include "ide/ide_interface.h"
#include "ide/listener_editor.h"
#include "ide/warning_display.h"
#include "ide/window_services.h"
#include "model/program.h"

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

model::OutputKind kind_named(const QString& name) {
  if (name == "print") return model::OutputKind::Print;
  if (name == "warning") return model::OutputKind::Warning;
  if (name == "error") return model::OutputKind::Error;
  return model::OutputKind::Normal;
}

}  // namespace

int main(int argc, char** argv) {
  const model::ProgramBoot boot = model::boot_program(argc, argv);
  if (!boot.ok) {
    std::fprintf(stderr, "%s\n", boot.error.c_str());
    return 1;
  }
  app::install_all_lisp_bindings();
  QApplication app(argc, argv);
  ide::install_window_services();
  QApplication::setApplicationName("VX Varnix");

  std::optional<ide::Theme> theme;
  std::optional<QString> file;
  QStringList evals, writes;
  QString typed, message, select, cursor;
  QStringList opens;
  bool customize = false;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); i += 2) {
    const QString& option = args[i];
    if (option == "--customize-toolbar") {
      customize = true;
      --i;
      continue;
    }
    if (i + 1 >= args.size()) break;
    const QString& value = args[i + 1];
    if (option == "--theme") theme = value == "dark" ? ide::Theme::Dark : ide::Theme::Light;
    else if (option == "--file") file = value;
    else if (option == "--eval") evals << value;
    else if (option == "--type") typed = value;
    else if (option == "--write") writes << value;
    else if (option == "--message") message = value;
    else if (option == "--open") opens << value;
    else if (option == "--select") select = value;
    else if (option == "--cursor") cursor = value;
    else std::fprintf(stderr, "varnix-window-demo: unknown option %s\n", option.toLocal8Bit().constData());
  }

  model::EmbeddedListenerBackend backend("CL-USER", "CL-USER");
  ide::install_warning_display();
  ide::IdeInterface window(backend, ide::CourseSummary{"VX1", 3, "Functions and recursion"}, file);
  if (theme) window.update_element_theme_colors(*theme);
  for (const QString& f : opens) window.open_file(f);
  window.show();
  QObject::connect(&window, &ide::IdeInterface::interface_shown, &window, [&] {
    ide::ListenerEditor* listener = window.listener();
    for (const QString& e : evals) {
      type_text(listener, e);
      press_return(listener);
    }
    type_text(listener, typed);
    window.helper()->set_message(message);
    if (ide::CodeEditor* editor = window.current_editor()) {
      if (!select.isEmpty()) {
        const QStringList range = select.split(':');
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, editor->byte_position(range.value(0).toInt()),
                              static_cast<long>(editor->byte_position(range.value(1).toInt())));
      } else if (!cursor.isEmpty()) {
        editor->set_cursor_offset(cursor.toInt());
      }
      if (!select.isEmpty() || !cursor.isEmpty()) editor->setFocus();
    }
    if (customize) QTimer::singleShot(100, &window, [&window] { window.customize_toolbar(); });
    for (const QString& w : writes) {
      const int colon = w.indexOf(':');
      window.write_to_listener(std::vector<std::string>{w.mid(colon + 1).toStdString()}, kind_named(w.left(colon)));
    }
  });
  return app.exec();
}
