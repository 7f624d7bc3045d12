#pragma once
// Who holds a volume that could not be locked, kept for the caller of the refused lock, and the
// record of an emulated drive mounted through FUSE ("<image>.mount": the serving process and the
// mount point).
#include <optional>
#include <string>

#include "platform/blockclaim.h"

namespace platform {

// The holders named by the last volume lock refused on this thread; empty after a lock that
// succeeded or found no one to name.
VolumeHolders lastLockHolders();
void setLastLockHolders(VolumeHolders holders);

// Why the last re-read of a partition table on this thread fell short; empty when it worked.
std::string lastRereadMessage();
void setLastRereadMessage(std::string message);

struct EmulatedMount {
    int pid = 0;            // the process serving the mount
    std::string mountPoint; // where the zone is mounted
};

// The process runs (and is not only waiting to be reaped).
bool processAlive(int pid);

std::string emulatedMountRecordPath(const std::string& image);
// The live mount of an emulated drive: the record exists, its process runs and the mount point
// is in the mount table. A stale record is ignored.
std::optional<EmulatedMount> emulatedMount(const std::string& image,
                                           const std::string& mountInfo = {});

// Who holds an emulated drive's volume: its FUSE mount with the processes using files under it,
// and other processes with files open on it through the file API (they hold `lockFile`).
VolumeHolders findEmulatedHolders(const std::string& image, const std::string& lockFile);

} // namespace platform
