#pragma once
// Desktop integration: Start-menu links appear in the desktop's application menu and Run values
// start the program at log-on, through XDG desktop entries:
//   $XDG_DATA_HOME/applications/zentrik-<link name>.desktop        for a link
//   $XDG_CONFIG_HOME/autostart/zentrik-<hklm|hkcu>-<value>.desktop for a Run value
#include <string>

namespace platform {

// Writes (non-empty command line) or removes (empty) the autostart entry of a Run value.
// The command line is a Windows one; its program path is turned into the host path.
bool mirrorRunValue(bool machineHive, const std::string& valueName, const std::string& commandLine);

// Writes or removes the menu entry of a Start-menu link to a Windows program path.
bool writeMenuEntry(const std::string& linkName, const std::string& targetWindowsPath);
bool removeMenuEntry(const std::string& linkName);

// Host paths of the entries above.
std::string autostartEntryPath(bool machineHive, const std::string& valueName);
std::string menuEntryPath(const std::string& linkName);

// The Exec= field of a desktop entry running a Windows command line ("" when its program has no
// host path).
std::string desktopExecOf(const std::string& commandLine);

} // namespace platform
