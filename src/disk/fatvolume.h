#pragma once
// Formats the FAT volume of a zone: completes the boot sector the zone tables wrote (jump and
// label), writes the FSInfo sector and the backup boot sectors (FAT32), both FATs with their
// first entries, the root directory with the volume-label entry, and clears the sectors after it.
#include <cstdint>
#include <string_view>

#include "device/drivecontext.h"
#include "disk/sectorwriter.h"

namespace disk {

// The labels of the drive's two zones, 11 characters each as a FAT label field holds them.
inline constexpr std::string_view kPublicLabel = "CV Public  ";
inline constexpr std::string_view kSecureLabel = "CV Secure  ";

// Zero sectors cleared after the root directory, so no old directory data follows it.
inline constexpr std::uint32_t kSectorsClearedAfterRoot = 128;

struct FormatOptions {
    // Reports progress over the writes of the format; may be empty.
    ProgressCallback progress;
    // Time and date (FAT encoding) stamped on the root directory's volume-label entry. The
    // writer takes no clock of its own, so the same input always gives the same volume.
    std::uint16_t labelTime = 0;
    std::uint16_t labelDate = 0;
};

// True for an 11-character-or-shorter label a FAT volume can carry: printable ASCII, not
// starting with a blank, none of the characters FAT forbids in names. Empty means no label.
bool validVolumeLabel(std::string_view label);

// Formats the volume whose boot sector is at `volumeStart` and which holds `zoneSize` sectors.
// The boot sector must be the one the zone tables wrote for that size. `label` goes into the
// boot sector and, as a volume-label entry, into the root directory; an empty label leaves the
// no-label placeholder. Returns 0, or the result (-1, -18) of the first failing command; -1
// without writing when the label, the size or the boot sector read back does not fit.
int FormatVolume(device::DriveContext& drive, std::uint32_t volumeStart, std::uint32_t zoneSize,
                 std::string_view label, const FormatOptions& options = {});

} // namespace disk
