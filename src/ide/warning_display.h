#pragma once
// User warnings in message boxes, once the windows exist.
namespace ide {
// Installs the message-box display of user warnings (utils::set_warning_display). A warning
// raised on another thread is shown by the GUI thread, and its sender waits until it is closed.
void install_warning_display();
}  // namespace ide
