#pragma once
// The notification menu's "Install"/"Uninstall" (command 32771) and "Run On Startup" (command
// 32772), in the main window's variant and in the operations window's.
#include <string>

#include "install/installcontext.h"

namespace install {

inline constexpr int kCommandInstall = 32771;
inline constexpr int kCommandRunOnStartup = 32772;

// The "Run On Startup" item: its check mark and whether it can be chosen.
struct StartupItem {
    bool checked = false;
    bool enabled = true;
};

// The target drive as the window knows it, for the copy of the program onto the drive.
struct TargetDrive {
    char letter = 0; // 0: none selected
    bool deviceListEmpty = true;
    bool noLayout = false; // the drive has no zone layout
    bool secureZonePresent = false;
    bool loggedIn = false;
};

enum class MenuOutcome {
    Installed,
    Uninstalled,
    UninstallIncomplete,
    StartupOn,
    StartupOff,
    NotChanged, // nothing installed, a command that did not fit, or a failed copy
};

// Uninstalls when the program counts as installed, else installs.
MenuOutcome RunInstallCommand(const InstallContext& context, StartupItem& item,
                              const TargetDrive& drive);
// Switches run-at-log-on off when the item is checked, else on.
MenuOutcome RunStartupCommand(const InstallContext& context, StartupItem& item,
                              const TargetDrive& drive);

} // namespace install
