#pragma once
// What the lower layers ask of the windows, given to them once by a program with windows: message
// boxes for start-up messages, the system's beep, the progress runner's dialog.
namespace ide {

void install_window_services();

}  // namespace ide
