#pragma once
// A request to end the program from outside (SIGTERM from the session's log-out or `kill`,
// SIGHUP from a closed terminal) closes the main window as "Exit" does, so the open editors are
// saved first instead of losing what was typed since the last automatic save.
class QWidget;

namespace ide {

// After this, SIGTERM and SIGHUP close `window` on the GUI thread; once it is closed (or when it
// is gone) they end the program.
void close_on_termination(QWidget* window);

}  // namespace ide
