#pragma once
// Which notification icon and which menu states the main window shows for the target drive:
// one picture per state, so the drive's state can be read from the icon alone.
#include <cstdint>

namespace shell {

// Icon resources of the notification area.
inline constexpr int kIconPublic = 150;          // at start; public zone, write-protect off
inline constexpr int kIconSecure = 143;          // secure zone open, write-protect off
inline constexpr int kIconSecureProtected = 161; // secure zone open, write-protect on
inline constexpr int kIconProtected = 159;       // public zone (or no layout), write-protect on
inline constexpr int kIconNoTarget = 235;        // no drive, none chosen, or ejected
inline constexpr int kIconBusy = 436;            // an operation is running

// Positions of the notification menu (menu 146, first sub-menu).
namespace trayitem {
inline constexpr int kInstall = 0;
inline constexpr int kRunOnStartup = 1;
inline constexpr int kWriteProtect = 3;
inline constexpr int kLogoff = 4;
inline constexpr int kEject = 5;
inline constexpr int kExplorer = 6;
inline constexpr int kExit = 7;
inline constexpr int kInformation = 9;
inline constexpr int kAbout = 10;
} // namespace trayitem

// Commands of the notification menu.
namespace traycommand {
inline constexpr int kInstall = 32771;
inline constexpr int kRunOnStartup = 32772;
inline constexpr int kWriteProtect = 32774;
inline constexpr int kLogoff = 32776;
inline constexpr int kEject = 32777;
inline constexpr int kExplorer = 32779;
inline constexpr int kExit = 32780;
inline constexpr int kInformation = 32782;
inline constexpr int kAbout = 32783;
} // namespace traycommand

struct ZoneFlags {
    bool noLayout = false;
    bool loggedIn = false;
    bool secureZonePresent = false;
    bool writeProtected = false;
};

// True when the secure zone of a laid-out two-zone drive is open: the log-off picture and
// icons 143 and 161.
bool SecureZoneOpen(const ZoneFlags& flags);
// The icon of a selected, listed drive (150, 143, 161 or 159).
int TrayIconFor(const ZoneFlags& flags);

} // namespace shell
