#pragma once
// Runs outside programs for the tests: any tool as a child process with an argument vector (no
// shell) and a hard time bound, and QEMU booting a disk image whose guest reports over the
// first serial port and ends the machine through the debug-exit device.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    bool started = false;  // false when the program could not be run at all
    bool timedOut = false; // killed at the time bound
    bool stopped = false;  // killed because `until` said it had done what was wanted
    int exitCode = -1;     // exit status; -1 when it ended by a signal
    std::string output;    // standard output and standard error together
};

// Runs argv[0] (looked up in PATH) with the arguments, and kills it after `timeoutSeconds`, or
// as soon as `until` (asked a few times a second) returns true.
ChildResult runChild(const std::vector<std::string>& argv, int timeoutSeconds = 60,
                     const std::function<bool()>& until = {});

// Exit status of QEMU when the guest writes 10h to the debug-exit port F4h: (10h << 1) | 1.
inline constexpr int kGuestExitStatus = 33;

enum class BootDevice { HardDisk, Floppy };

struct BootOptions {
    BootDevice device = BootDevice::HardDisk;
    // The BIOS shows its console (everything written through INT 10h) on COM1 as well, so the
    // boot code's own messages can be read; the guest's serial output is mixed into it.
    bool consoleOnSerial = false;
    // Ends the run as soon as the console shows this text (boot code that stops with a message
    // waits for a key for ever). Empty: run until the guest ends the machine.
    std::string stopWhenShown;
    int timeoutSeconds = 60;
    // Writes of the guest go to a temporary overlay, so the image file stays unchanged.
    bool snapshot = false;
};

struct BootRun {
    ChildResult qemu;
    std::string serial;                         // everything the guest sent to COM1
    std::string console;                        // the same without terminal control sequences
    std::map<std::string, std::string> reports; // its "KEY=value" lines
};

// Boots `image` in qemu-system-i386 (TCG is enough) with no display, no network and no reboot,
// COM1 into a file next to the image, and the debug-exit device at port F4h.
BootRun bootImage(const std::string& image, const BootOptions& options = {});

// Text as a terminal shows it: escape sequences, carriage returns and new lines removed.
std::string consoleText(const std::string& serial);

} // namespace testsupport
