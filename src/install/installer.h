#pragma once
// Installing the running program into "CorvaneZentrik" under Program Files, and replacing an
// older installed copy with it.
#include <string>

#include "install/installcontext.h"

namespace install {

inline constexpr const char* kInstallFolderName = "CorvaneZentrik";
// The working folder the installed copy is started in.
inline constexpr const char* kInstalledWorkingFolder = "C:\\Program Files\\corvanezentrik";

// Program Files + "CorvaneZentrik" (Program Files alone when the shell does not report it).
std::string installFolder();

// True when the program counts as installed (or its copy was found in place); false after a
// failure message. With `relaunch` the installed copy is started and this program told to end.
bool InstallProgram(const InstallContext& context, const std::string& programPath, char driveLetter,
                    bool relaunch);

void UpdateInstalledProgram(const InstallContext& context, const std::string& programPath,
                            char driveLetter, bool quiet);

} // namespace install
