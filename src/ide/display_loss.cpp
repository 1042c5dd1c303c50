#include "ide/display_loss.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ide/file_switchable_layout.h"
#include "ide/ide_interface.h"
#include "ide/varnix_interface.h"
#include "shell/error_log.h"
#include "shell/user_warning.h"

namespace ide {

namespace {

QtMessageHandler previous_handler = nullptr;
std::atomic<bool> ending{false};

// Saves what every open editor holds; nothing may wait for the student now, so warnings are
// written to standard error instead of message boxes.
int save_open_editors() {
  utils::set_warning_display([](const std::string& text) { std::fprintf(stderr, "Warning: %s\n", text.c_str()); });
  int windows = 0;
  for (VarnixInterface* open : VarnixInterface::open_interfaces()) {
    auto* ide = dynamic_cast<IdeInterface*>(open);
    if (!ide || !ide->file_panes()) continue;
    ide->file_panes()->save_all();
    ++windows;
  }
  return windows;
}

void on_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previous_handler) previous_handler(type, context, message);
  else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type != QtWarningMsg || !message.startsWith("The X11 connection broke")) return;
  // A save that reached the toolkit again lands here a second time: end without it.
  if (ending.exchange(true)) std::_Exit(1);
  const int windows = save_open_editors();
  const std::string text = "The display went away; the open editors of " + std::to_string(windows) +
                           (windows == 1 ? " window were" : " windows were") + " saved and the program ended.";
  std::fprintf(stderr, "varnix: %s\n", text.c_str());
  utils::log_error_to_file_noexcept(text + "\n" + message.toStdString());
  std::fflush(nullptr);
  // The exit handlers would run over a toolkit without its display: end here.
  std::_Exit(1);
}

}  // namespace

void install_display_loss_handler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previous_handler = qInstallMessageHandler(on_message);
}

}  // namespace ide
