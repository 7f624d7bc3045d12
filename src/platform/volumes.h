#pragma once
// What a drive letter is for the file API: a folder on the host (drive_c, a CD-ROM folder, a real
// disk's mount point) or an emulated drive whose FAT volume the layer reads and writes itself
// through the drive's sectors. The drive map installs a resolver; until then C: is drive_c.
#include <functional>
#include <memory>
#include <string>

#include "platform/scsiendpoint.h"

namespace platform {

inline constexpr unsigned DRIVE_UNKNOWN = 0;
inline constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
inline constexpr unsigned DRIVE_REMOVABLE = 2;
inline constexpr unsigned DRIVE_FIXED = 3;
inline constexpr unsigned DRIVE_CDROM = 5;

struct VolumeTarget {
    enum class Kind { None, HostFolder, Device };
    Kind kind = Kind::None;
    // HostFolder: the folder on the host that is the letter's root.
    std::string hostPath;
    // Device: opens the drive the letter shows (an emulated drive or a test image). Called for
    // each file operation, so a drive that was unplugged since is felt at once.
    std::function<std::shared_ptr<ScsiEndpoint>()> openEndpoint;
    // Device: what changes whenever what the drive shows may have changed (its sectors, its
    // zone, its state); empty when that cannot be told, or no function at all. A volume read
    // under one stamp is used again while the stamp stays the same.
    std::function<std::string()> changeStamp;
    // What GetDriveType reports for the letter: DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_CDROM.
    unsigned driveType = DRIVE_NO_ROOT_DIR;
};

using VolumeResolver = std::function<VolumeTarget(char letter)>;

// Installs the resolver used for every letter (an empty function restores the default).
void setVolumeResolver(VolumeResolver resolver);
// What the letter (either case) refers to now; Kind::None when nothing is behind it.
VolumeTarget resolveVolume(char letter);
// The default without a drive map: C: is $ZENTRIK_PREFIX/drive_c, every other letter is empty.
VolumeTarget defaultVolume(char letter);
// $ZENTRIK_PREFIX, else $XDG_DATA_HOME/zentrik, else ~/.local/share/zentrik.
std::string prefixFolder();

} // namespace platform
