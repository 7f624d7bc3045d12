#pragma once
// Windows command lines: one text, split into arguments by the rules of the C run-time (blanks
// separate, double quotes group, backslashes escape a quote only when they precede one).
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine);

// The text that splits back into `arguments` (quotes only where needed).
std::string joinCommandLine(const std::vector<std::string>& arguments);

// The command line this process was started with, as Windows gives it: the program's own
// Windows path in quotes, then the arguments.
std::string getCommandLine();

// Sets the arguments getCommandLine() reports (main() calls it with argv).
void setProcessArguments(int argc, const char* const* argv);

// The Windows path of the running program file (GetModuleFileName).
std::string getModuleFileName();

} // namespace platform
