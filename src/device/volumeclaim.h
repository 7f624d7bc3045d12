#pragma once
// The volume lock of a run, as the user meets it: the "volume in use" refusal names what holds
// the drive, and a drive held only by a mount is offered to be unmounted (the desktop's disk
// service for a real disk, the FUSE mount for an emulated one) before the lock is tried again.
// After a run that brought the media back on line, the system is told to read the partition
// table again, so the desktop sees the zone now shown.
#include <cstdint>
#include <string>

#include "device/drivecontext.h"
#include "frontend/frontend.h"

namespace device {

// The refusal's words, as the picture message says them.
inline constexpr const char* kVolumeInUseText =
    "The Velmo Drive is in use. Please close all programs that access it and try again.";

// Locks the volume of the open handle for a run: 0 when locked. When refused, shows the "volume
// in use" picture message with what holds the drive (or first offers to unmount it), and returns
// the error of the refusal.
std::uint32_t ClaimVolume(DriveContext& drive, frontend::FrontEnd& ui);

// What holds the drive after a refused lock, in words; empty when nothing could be named.
std::string VolumeHoldersText();

// Has the system read the drive's partition table again and waits a bounded time for the new
// zone's partitions: 0 done (or nothing to do for this drive), else -1 with `message`.
int RescanPartitions(DriveContext& drive, std::string* message = nullptr);

} // namespace device
