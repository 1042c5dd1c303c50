#pragma once
// How the program's secondary windows (About, bug report) open and behave: whole on the screen
// over the window the student works in, closed by Escape, never left minimised.
class QWidget;

namespace ide {

// Shows `window` centred over `over` (the active window when null), moved so that its frame lies
// on the screen's available area, raised and active.
void show_on_screen(QWidget* window, QWidget* over = nullptr);

// Escape closes `window`, as it closes every dialog of the program.
void close_on_escape(QWidget* window);

// A window that must not be minimised: should the window manager minimise it anyway, it comes
// straight back.
void keep_unminimised(QWidget* window);

}  // namespace ide
