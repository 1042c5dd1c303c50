#pragma once
// The X display going away (the session ended, the X server died) while the program runs: the
// toolkit reports "The X11 connection broke" and ends the process from inside its event loop,
// whose exit handlers then run over a toolkit that lost its display. Instead the program saves the
// open editors' texts at that moment and ends at once.
namespace ide {

// Installs the handler (once, on the GUI thread, after the application object exists).
void install_display_loss_handler();

}  // namespace ide
