#pragma once
// Reaching one drive by its letter for a command: probed as discovery probes it (so a disk of
// another maker gets no vendor command), selected and opened.
#include <string>

#include "cli/invocation.h"
#include "device/discovery.h"
#include "device/drivecontext.h"

namespace cli {

class DriveAccess {
public:
    ~DriveAccess();
    // Returns kDone, or the exit code after reporting why the drive cannot be used.
    int open(const Invocation& in, char letter);
    device::DriveContext& context() { return drive_; }
    const device::DeviceEntry& entry() const { return entry_; }

private:
    device::DriveContext drive_;
    device::DeviceEntry entry_;
};

// The exit code of a drive command's result: 0 done, -18 no answer, else failed.
int exitCodeOf(int result);

// Why a query of the drive (`what`: "its status", "its size", ...) that ended with `result`
// failed: no answer, a short answer (the last command moved less data than it asked for), or a
// refusal.
std::string queryFailureText(int result, const std::string& what);

} // namespace cli
