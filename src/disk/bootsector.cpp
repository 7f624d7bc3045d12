#include "disk/bootsector.h"

#include <algorithm>
#include <cstring>

namespace disk {

namespace {

void putText(std::uint8_t* at, std::string_view text, std::size_t width) {
    std::memset(at, ' ', width);
    std::memcpy(at, text.data(), std::min(text.size(), width));
}

// Bytes 3-35: the parameter block common to FAT16 and FAT32.
void putCommonParameters(Sector& s, const FatGeometry& g) {
    // OEM name: the formatter that made the volume.
    putText(&s[3], "Corvane ", 8);
    // Bytes per sector.
    putLe16(&s[11], 512);
    s[13] = g.sectorsPerCluster;
    // Sectors in front of the first FAT, the boot sector included.
    putLe16(&s[14], g.reservedSectors);
    // Two FAT copies, as every FAT driver expects.
    s[16] = 2;
    // Fixed disk.
    s[21] = kMediaDescriptor;
    // CHS geometry for BIOS-era code: 63 sectors per track, 255 heads, the same as the
    // partition entry's addresses.
    putLe16(&s[24], 63);
    putLe16(&s[26], 255);
    // Sectors in front of the volume on the zone: its partition sector and the 62-sector gap.
    putLe32(&s[28], kHiddenSectors);
    // Sectors in the volume, as a 32-bit count (FAT16 also stores it at 19 when it fits).
    putLe32(&s[32], g.volumeSectors);
}

// The extended parameters (drive number, signature 29h, serial, label, type text), which sit at
// 36 on FAT16 and at 64 on FAT32.
void putExtendedParameters(Sector& s, std::size_t at, std::uint8_t driveNumber,
                           std::string_view label, std::string_view typeText) {
    // BIOS drive number; FFh on FAT16 tells the boot code to use the drive it was booted from.
    s[at] = driveNumber;
    // Reserved.
    s[at + 1] = 0;
    // Extended boot signature: serial, label and type text follow.
    s[at + 2] = 0x29;
    // Fixed serial: the writer is deterministic, and a zone is identified by its label.
    putLe32(&s[at + 3], kVolumeSerial);
    putText(&s[at + 7], label, kVolumeLabelLength);
    putText(&s[at + 18], typeText, 8);
}

} // namespace

Sector BuildBootSector(std::uint32_t zoneSize) {
    const FatGeometry g = fatGeometry(zoneSize);
    Sector s{};
    putCommonParameters(s, g);
    if (g.type == FatType::Fat16) {
        // Fixed root directory entries.
        putLe16(&s[17], kFat16RootEntries);
        // 16-bit sector count: the size when it fits 16 bits after a size of 65536 wraps to
        // 0, else 0; drivers then take the 32-bit count at 32.
        putLe16(&s[19], zoneSize <= 65536 ? static_cast<std::uint16_t>(zoneSize) : 0);
        // Sectors per FAT (FAT16 lengths are at most 256 sectors).
        putLe16(&s[22], static_cast<std::uint16_t>(g.fatLength));
        putExtendedParameters(s, 36, 0xFF, "NO NAME", "FAT16");
    } else {
        // Bytes 17-20 and 22-23 stay zero: FAT32 has no fixed root directory, no 16-bit sector
        // count and keeps its FAT length at 36.
        // Sectors per FAT, 32 bits.
        putLe32(&s[36], g.fatLength);
        // Bytes 40-43: flags 0 (both FATs mirrored) and version 0.0.
        putLe32(&s[44], kFat32RootCluster);
        putLe16(&s[48], kFat32FsInfoSector);
        putLe16(&s[50], kFat32BackupBootSector);
        // Bytes 52-63 reserved.
        putExtendedParameters(s, 64, 0x80, "No Name", "FAT32");
    }
    putSectorSignature(s);
    return s;
}

void putJump(Sector& bootSector, FatType type) {
    // JMP SHORT to the end of the parameter block, then NOP.
    bootSector[0] = 0xEB;
    bootSector[1] = type == FatType::Fat16 ? 0x3C : 0x58;
    bootSector[2] = 0x90;
}

void putVolumeLabel(Sector& bootSector, FatType type, std::string_view label) {
    const std::size_t at = type == FatType::Fat16 ? kFat16LabelOffset : kFat32LabelOffset;
    putText(&bootSector[at], label, kVolumeLabelLength);
}

Sector BuildFsInfoSector(std::uint32_t freeClusters, std::uint32_t nextFree) {
    Sector s{};
    // Lead signature "RRaA".
    putLe32(&s[0], 0x41615252);
    // Structure signature "rrAa".
    putLe32(&s[484], 0x61417272);
    // Free cluster count, FFFFFFFFh when not known (drivers then count them themselves).
    putLe32(&s[488], freeClusters);
    // Where the search for free clusters starts.
    putLe32(&s[492], nextFree);
    putSectorSignature(s);
    return s;
}

std::size_t putFirstFatEntries(std::uint8_t* fatStart, FatType type) {
    if (type == FatType::Fat16) {
        // Entry 0: media descriptor in the low byte; entry 1: end of chain, volume clean.
        putLe16(fatStart, 0xFFF8);
        putLe16(fatStart + 2, 0xFFFF);
        return 4;
    }
    // Entry 0: media descriptor; entry 1: end of chain, volume clean; entry 2: the root
    // directory, a chain of one cluster.
    putLe32(fatStart, 0xFFFFFFF8);
    putLe32(fatStart + 4, 0x0FFFFFFF);
    putLe32(fatStart + 8, 0x0FFFFFFF);
    return 12;
}

} // namespace disk
