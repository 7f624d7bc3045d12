#pragma once
// The installation decisions taken at start-up: the agreement on a first run in a folder, the
// relaunch from the temporary folder (when running from the installed folder or from a
// removable drive), the install question, the update of an older installed copy, and the copy
// of the help and FreeDOS folders from the drive the program came from.
#include <functional>
#include <string>

#include "install/installcontext.h"
#include "shell/commandlinecleaning.h"

namespace shell {

enum class Decision { Continue, End };

// Shows message 464 when the recorded installation is older than this program.
void SecondInstanceNotice(const install::InstallContext& context);

Decision RunStartupDecisions(const install::InstallContext& context, const StartupValues& values);

// Copies the program to the temporary folder and starts the copy with "/install" (drive 'C')
// or "/remove<drive>"; true when it was started. The command line started is left in
// `startedCommand`.
bool RelaunchFromTemp(const install::InstallContext& context, char drive,
                      const std::string& exePath, bool silent,
                      std::string* startedCommand = nullptr);

// The command line of the relaunched copy.
std::string relaunchCommand(const std::string& copiedProgram, char drive, bool silent);

} // namespace shell
