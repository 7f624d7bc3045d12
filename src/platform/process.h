#pragma once
// Starting programs. A Windows command line is split into its arguments and the program is
// started directly with that argument vector (never through a shell), its path and working
// folder turned into host paths.
#include <string>
#include <sys/types.h>

namespace platform {

// CreateProcess without an application name: the first argument names the program. The child
// inherits the environment and no handles. False with the last error (ERROR_FILE_NOT_FOUND for
// a missing program, ERROR_DIRECTORY for a missing working folder) when it cannot be started.
bool createProcess(const std::string& commandLine, const std::string& currentFolderWindows,
                   pid_t* started = nullptr);

// Waits for a process started above; its exit code, or -1 when it did not end normally.
int waitForProcess(pid_t pid);

// ShellExecute with the "open" verb. A ".bat" file is run by the layer itself in a process of
// its own that outlives the caller; it understands the statements a batch needs to remove a
// program file after the program has ended (":label", "del \"file\"",
// "if exist \"file\" goto label"). Any other file goes to the desktop's handler (xdg-open).
// False with the last error when it cannot be started.
bool shellExecuteOpen(const std::string& fileWindowsPath);

} // namespace platform
