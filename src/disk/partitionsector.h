#pragma once
// The partition sector of one zone: the drive shows each zone as a disk of its own, so each
// zone starts with a sector holding a single active partition entry that covers the zone's FAT
// volume, 63 sectors further on.
#include <cstdint>

#include "disk/sector.h"

namespace disk {

// Geometry of the cylinder/head/sector addresses in partition entries.
inline constexpr std::uint32_t kChsSectorsPerTrack = 63;
inline constexpr std::uint32_t kChsHeads = 255;
// The volume begins this many sectors after its partition sector.
inline constexpr std::uint32_t kVolumeOffset = 63;

inline constexpr std::uint8_t kPartitionFat16Lba = 0x0E;
inline constexpr std::uint8_t kPartitionFat32Lba = 0x0C;

// Offset of partition entry 1 in the partition sector.
inline constexpr std::uint32_t kPartitionEntryOffset = 446;

// The three CHS bytes of a partition entry.
struct ChsAddress {
    std::uint8_t head = 0;
    std::uint8_t sectorAndCylinderHigh = 0; // sector 1-63 in bits 0-5, cylinder bits 8-9 in 6-7
    std::uint8_t cylinderLow = 0;           // cylinder bits 0-7
};

// CHS of an absolute sector number with 255 heads and 63 sectors per track. Cylinders above
// 1023 keep only their low 10 bits.
ChsAddress encodeChs(std::uint32_t sector);

// Partition type by zone size: 0Eh up to 1046528 sectors, else 0Ch.
std::uint8_t partitionType(std::uint32_t zoneSize);

// The partition sector of a zone whose volume runs from absolute sector `first` to `last`
// and holds `size` sectors. The boot code area is left zero.
Sector BuildPartitionSector(std::uint32_t first, std::uint32_t last, std::uint32_t size);

} // namespace disk
