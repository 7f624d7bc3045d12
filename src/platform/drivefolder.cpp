/*
 * Resolves a drive letter to a folder according to the kind of its DriveMap entry. Emulated drives
 * are mounted through the FUSE mount and real disks through the disk service, but only when the
 * caller allows it. zoneNode picks the partition a real disk's zone comes from.
 */
#include "platform/drivefolder.h"

#include "platform/desktopbus.h"
#include "platform/drivemap.h"
#include "platform/emulatedmount.h"
#include "platform/mountinfo.h"
#include "platform/volumeholders.h"

namespace platform {

// Returns the node of the first entry, in diskParts order, whose number is above zero. When no
// entry has such a number it returns the first entry's node, and an empty string when diskParts
// finds nothing.
std::string zoneNode(const std::string& disk, const std::string& sysBlock) {
    const std::vector<DiskPart> parts = diskParts(disk, sysBlock);
    for (const DiskPart& p : parts) {
        if (p.number > 0) {
            return p.node;
        }
    }
    return parts.empty() ? std::string() : parts.front().node;
}

bool driveFolder(char letter, bool mountIfNeeded, std::string& folder, std::string& message) {
    const auto entry = DriveMap::find(letter);
    if (!entry) {
        message = std::string("drive ") + letter + ": does not exist";
        return false;
    }
    switch (entry->kind) {
    // Folder and CD-ROM letters map straight onto a host folder, so nothing is mounted.
    case DriveKind::Fixed:
    case DriveKind::CdRom:
        folder = entry->target;
        return true;
    case DriveKind::Emulated: {
        // Already mounted: its current mount point is used even when mountIfNeeded is false.
        if (const auto mounted = emulatedMount(entry->target)) {
            folder = mounted->mountPoint;
            return true;
        }
        if (!mountIfNeeded) {
            message = std::string("drive ") + entry->letter + ": is not mounted";
            return false;
        }
        // The default folder is reported only after the mount succeeds.
        const std::string wanted = defaultMountFolder(entry->letter);
        if (!mountEmulatedDrive(entry->letter, wanted, message)) {
            return false;
        }
        folder = wanted;
        return true;
    }
    case DriveKind::RealDisk: {
        // A real disk that the host has already mounted opens at that mount point.
        if (!entry->mountPoint.empty()) {
            folder = entry->mountPoint;
            return true;
        }
        const std::string disk = diskNameOfNode(entry->target);
        const std::string node = zoneNode(disk);
        // An empty node means diskParts found nothing to mount.
        if (!mountIfNeeded || node.empty()) {
            message = std::string("drive ") + entry->letter + ": is not mounted";
            return false;
        }
        // The service fills in `folder`; an empty folder counts as a failure even when the call
        // reports success.
        const BusResult r = desktopBus()->mount(node, folder);
        if (!r.ok || folder.empty()) {
            message = node + " could not be mounted: " + r.message;
            return false;
        }
        return true;
    }
    }
    // Reached only for a kind not listed above, with no message set.
    return false;
}

} // namespace platform
