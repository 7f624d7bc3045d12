#pragma once
// The shape of the FAT volume that fills a zone: FAT16 or FAT32, sectors per cluster, reserved
// sectors, FAT length and where the root directory and the data area begin. Everything follows
// from the zone size alone, so the partition sector, the boot sector, the zone clearing and the
// boot code all agree on it.
#include <cstdint>

namespace disk {

enum class FatType : std::uint8_t { Fat16, Fat32 };

// Zones up to this many sectors (511 MB) get FAT16, larger ones FAT32.
inline constexpr std::uint32_t kFat16MaxSectors = 1046528;
// Largest zone whose FAT32 length still fits 16 bits; larger zones need the full 32-bit values.
inline constexpr std::uint32_t kSixteenBitFatMaxSectors = 67238909;
// Most clusters a FAT32 volume may have: cluster numbers stay below 0FFFFFF0h, the first value
// with a reserved meaning in a FAT32 entry.
inline constexpr std::uint32_t kFat32MaxClusters = 0x0FFFFFEE;
// Fewest clusters a FAT16 volume may have: every FAT driver takes a volume with fewer for FAT12,
// whatever its boot sector says.
inline constexpr std::uint32_t kFat16MinClusters = 4085;
// A FAT16 root directory: 512 entries of 32 bytes.
inline constexpr std::uint32_t kFat16RootEntries = 512;
inline constexpr std::uint32_t kFat16RootSectors = kFat16RootEntries * 32 / 512;

// FAT16 when 0 < size <= 1046528; a size of 0 counts as FAT32.
bool IsFat16(std::uint32_t zoneSize);
// Partition types 04h (FAT16) and 0Eh (FAT16 with LBA).
bool IsFat16PartitionType(std::uint8_t partitionType);

// Sectors per cluster: FAT16 by the size table (1 up to 65536 sectors, then 2, 4, 8, 16); FAT32
// 8, doubled only where 8 would give a zone above 1 TiB more clusters than FAT32 allows.
std::uint8_t SectorsPerCluster(std::uint32_t zoneSize);

// FAT length in sectors: size div (C x 256 + 2) + 1 for FAT16, size div (C x 128 + 2) + 1 for
// FAT32, as a full 32-bit number.
std::uint32_t FatLength(std::uint32_t zoneSize);

// Reserved sectors in front of the first FAT: the boot sector alone for FAT16; boot sector,
// FSInfo, backup boot sector and spare room, 32 in all, for FAT32.
std::uint16_t ReservedSectors(std::uint32_t zoneSize);

// Where everything lies, in sectors relative to the volume's boot sector.
struct FatGeometry {
    FatType type = FatType::Fat32;
    std::uint32_t volumeSectors = 0;
    std::uint8_t sectorsPerCluster = 0;
    std::uint16_t reservedSectors = 0;
    std::uint32_t fatLength = 0;
    std::uint32_t rootSector = 0;   // first sector of the root directory
    std::uint32_t rootSectors = 0;  // 32 (FAT16 fixed root) or one cluster (FAT32)
    std::uint32_t dataSector = 0;   // first sector of cluster 2
    std::uint32_t clusterCount = 0; // data clusters; 0 when the zone is too small
    // All structures lie inside the volume and, for FAT16, it has at least kFat16MinClusters
    // clusters: a volume that does not fit is never written.
    bool fits = false;
};

// The smallest zone that holds a volume: 4085 one-sector FAT16 clusters and their structures
// (4152 sectors).
std::uint32_t SmallestVolumeSectors();

FatGeometry fatGeometry(std::uint32_t zoneSize);

} // namespace disk
