#pragma once
// The FAT16 and FAT32 boot sectors of a zone's volume, the FAT32 FSInfo sector, and the first
// entries of a FAT. The built boot sector has no jump instruction yet: the formatter adds it when
// it formats the volume, so a boot sector without one marks a zone laid out but not formatted.
#include <cstdint>
#include <string_view>

#include "disk/fatgeometry.h"
#include "disk/sector.h"

namespace disk {

// Fixed values every volume of the drive carries.
inline constexpr std::uint8_t kMediaDescriptor = 0xF8; // fixed disk
inline constexpr std::uint32_t kVolumeSerial = 0x0000FFFF;
inline constexpr std::uint32_t kHiddenSectors = 63;
inline constexpr std::uint32_t kFat32RootCluster = 2;
inline constexpr std::uint32_t kFat32FsInfoSector = 1;
inline constexpr std::uint32_t kFat32BackupBootSector = 6;
inline constexpr std::size_t kVolumeLabelLength = 11;

// Offsets of the fields the formatter reads back or changes.
inline constexpr std::size_t kFat16LabelOffset = 43;
inline constexpr std::size_t kFat32LabelOffset = 71;

// The boot sector for a volume of `zoneSize` sectors: FAT16 when 0 < size <= 1046528, else
// FAT32. Bytes 0-2 (the jump) are zero.
Sector BuildBootSector(std::uint32_t zoneSize);

// The x86 jump over the parameter block to the boot code: EB 3C 90 (FAT16) or EB 58 90 (FAT32).
void putJump(Sector& bootSector, FatType type);

// Writes an 11-character label into the boot sector's label field, padded with blanks and cut
// to 11 characters.
void putVolumeLabel(Sector& bootSector, FatType type, std::string_view label);

// FSInfo's free count when it is not known: drivers count the free clusters themselves.
inline constexpr std::uint32_t kFreeCountUnknown = 0xFFFFFFFF;

// The FAT32 FSInfo sector: signatures, the free cluster count (by default unknown, FFFFFFFFh)
// and the cluster where the search for free ones starts (by default 2).
Sector BuildFsInfoSector(std::uint32_t freeClusters = kFreeCountUnknown,
                         std::uint32_t nextFree = 2);

// The first bytes of each FAT copy: media entry and end-of-chain marks (FAT32 also ends the
// one-cluster root directory chain). Returns the number of bytes written into `fatStart`.
std::size_t putFirstFatEntries(std::uint8_t* fatStart, FatType type);

} // namespace disk
