#pragma once
// Plugs the layers above the shell into the start-up's places (shell::startup_plugins()).

namespace app {
void plug_startup_steps();
}  // namespace app
