#pragma once
// Runs the compact main window once start-up has chosen it: the application object, the
// window (hidden in the notification area for a quiet start), the instance message that brings
// it forward when the program is started again, and the event loop until Exit.
#include "frontend/frontend.h"
#include "shell/startup.h"

namespace shell {

// True when a display (X11 or Wayland, or a Qt platform named by QT_QPA_PLATFORM) is there.
bool displayAvailable();

// The process's exit code. `startupUi` is the front-end start-up asked its questions with; the
// window shows its own dialogs.
int runMainWindow(ShellApp& app, const StartupResult& result, frontend::FrontEnd& startupUi);

} // namespace shell
