#pragma once
// The device object of a real disk reached through its device node ("/dev/sdb"): the volume lock
// is the disk's exclusive claim (blockclaim.h), held from FSCTL_LOCK_VOLUME to
// FSCTL_UNLOCK_VOLUME or the handle's close; a refused lock names its holders
// (lastLockHolders). IOCTL_DISK_UPDATE_PROPERTIES has the system read the partition table again
// and waits for the new partitions. Every other control code goes to the inner object.
#include <chrono>
#include <memory>
#include <string>

#include "platform/handles.h"

namespace platform {

// Windows' code for "the disk's partitions changed: read them again".
inline constexpr std::uint32_t IOCTL_DISK_UPDATE_PROPERTIES = 0x70140;

// How long a re-read waits for the partition nodes of the new zone.
inline constexpr std::chrono::milliseconds kPartitionWait{10000};

std::shared_ptr<DeviceObject> makeDiskVolumeDevice(std::string node,
                                                   std::shared_ptr<DeviceObject> inner);

// Re-reads the partition table of a disk node that nobody has claimed: BLKRRPART, or the disk
// service's rescan when the kernel wants an administrator; then waits at most `limit` for the
// partition nodes. False with `message` when neither could be done.
bool rereadDiskPartitions(const std::string& node, std::chrono::milliseconds limit,
                          std::string& message);

} // namespace platform
