#pragma once
// The volume lock of drive letters (letters, types and space are the file API's, fileapi.h).
//
// The volume lock works across processes with a lock file per volume ("<image>.volume" for an
// emulated drive, "<prefix>/locks/X.volume" otherwise): every file open on a volume holds a
// VolumeUse (shared), and FSCTL_LOCK_VOLUME on a device handle takes it exclusively, so it fails
// with ERROR_ACCESS_DENIED while any program holds files open there. The lock belongs to the
// handle: closing the handle releases it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/handles.h"

namespace platform {

// Whether the system offers the 64-bit free-space query (fileapi.h getDiskFreeSpaceEx). Tests
// take it away, as on a system that does not have it, so callers fall back to the older query.
bool diskFreeSpaceExAvailable();
void setDiskFreeSpaceExAvailable(bool available);

// The lock file of a letter's volume; empty when the letter has none.
std::string volumeLockPath(char letter);

// One file held open on a volume; while any exists the volume cannot be locked.
class VolumeUse {
public:
    explicit VolumeUse(char letter);
    ~VolumeUse();
    VolumeUse(const VolumeUse&) = delete;
    VolumeUse& operator=(const VolumeUse&) = delete;
    // False (last error ERROR_ACCESS_DENIED) when the volume is locked.
    bool held() const { return fd_ >= 0 || !needed_; }

private:
    int fd_ = -1;
    bool needed_ = true;
};

// Wraps the device object of a letter so that its handle takes and releases the volume lock;
// every other control code goes to `inner`.
std::shared_ptr<DeviceObject> makeVolumeDevice(char letter, std::shared_ptr<DeviceObject> inner);

} // namespace platform
