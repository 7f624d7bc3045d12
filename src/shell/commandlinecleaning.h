#pragma once
// The values start-up takes from its command line. The program's own command lines end in this
// order: "-L -S", then "/install" or "/remove" with a drive letter, then "/silent"; they are
// taken off from the end, and what is left is the program's path, made canonical.
#include <string>

namespace shell {

struct StartupValues {
    std::string exePath; // canonical long form; "" when the path does not parse
    bool silent = false;
    bool relaunched = false;  // "/install" or "/remove"
    bool quietUpdate = false; // "/silent" or "/install"
    char sourceDrive = 0;     // the letter after "/remove"
};

StartupValues CleanCommandLine(const std::string& commandLine);

// True when some '-' or '/' is followed by exactly "RegServer" or "UnregServer" (any case) up
// to the end of the line.
bool hasRegistrationSwitch(const std::string& commandLine);
// The framework's own switches asking for a start without a window.
bool asksForEmbedding(const std::string& commandLine);

} // namespace shell
