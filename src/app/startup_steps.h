#pragma once
// Plugs the layers above the shell into the start-up's places (shell::startup_plugins()).
#include "net/sync.h"

namespace app {
void plug_startup_steps();

// TARG-SYNC-ROOT-DOES-NOT-EXIST-HANDLER: the user's own user directory is gone. Warns the user and
// answers true, which takes the restart USE-DEFAULT-USER-DIRECTORY-LOCATION (the choice is forgotten
// and the default user directory used).
inline constexpr const char* kUserDirectoryNotFoundWarning =
    "User file directory not found in location ~s. Switching to the default location.";
bool targ_sync_root_does_not_exist_handler(const model::TargSyncRootDoesNotExist& condition);
}
