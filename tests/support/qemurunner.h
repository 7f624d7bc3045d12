#pragma once
// Runs outside programs for the tests: any tool as a child process with an argument vector (no
// shell) and a hard time bound, and QEMU booting a disk image whose guest reports over the
// first serial port and ends the machine through the debug-exit device.
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    bool started = false;  // false when the program could not be run at all
    bool timedOut = false; // killed at the time bound
    int exitCode = -1;     // exit status; -1 when it ended by a signal
    std::string output;    // standard output and standard error together
};

// Runs argv[0] (looked up in PATH) with the arguments, and kills it after `timeoutSeconds`.
ChildResult runChild(const std::vector<std::string>& argv, int timeoutSeconds = 60);

// Exit status of QEMU when the guest writes 10h to the debug-exit port F4h: (10h << 1) | 1.
inline constexpr int kGuestExitStatus = 33;

enum class BootDevice { HardDisk, Floppy };

struct BootRun {
    ChildResult qemu;
    std::string serial;                         // everything the guest sent to COM1
    std::map<std::string, std::string> reports; // its "KEY=value" lines
};

// Boots `image` in qemu-system-i386 (TCG is enough) with no display, no network and no reboot,
// COM1 into a file next to the image, and the debug-exit device at port F4h.
BootRun bootImage(const std::string& image, BootDevice device = BootDevice::HardDisk,
                  int timeoutSeconds = 60);

} // namespace testsupport
