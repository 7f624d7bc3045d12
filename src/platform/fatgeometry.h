#pragma once
// Where a FAT16/FAT32 volume keeps its parts, read from its boot sector (BIOS parameter block)
// and checked so that every number the driver later uses stays inside the volume.
#include <cstdint>

namespace platform {

enum class FatType { Fat16, Fat32 };

struct FatGeometry {
    FatType type = FatType::Fat16;
    std::uint32_t volumeStart = 0;  // zone sector of the boot sector
    std::uint32_t totalSectors = 0; // sectors of the volume
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t fatSectors = 0;      // sectors of one FAT copy
    std::uint32_t rootEntries = 0;     // FAT16: entries of the fixed root folder
    std::uint32_t rootSectors = 0;     // FAT16: sectors of the fixed root folder
    std::uint32_t rootCluster = 0;     // FAT32: first cluster of the root folder
    std::uint32_t fsInfoSector = 0;    // FAT32: volume sector of FSInfo, 0 when there is none
    std::uint32_t firstDataSector = 0; // volume sector of cluster 2
    std::uint32_t clusterCount = 0;    // data clusters: valid numbers are 2 .. clusterCount + 1
    int activeFat = -1;                // FAT32 with mirroring off: the one FAT in use, else -1

    std::uint32_t clusterBytes() const { return sectorsPerCluster * 512; }
    std::uint32_t maxCluster() const { return clusterCount + 1; }
    bool validCluster(std::uint32_t c) const { return c >= 2 && c <= maxCluster(); }
    // Zone sectors.
    std::uint32_t fatLba(std::uint32_t copy) const {
        return volumeStart + reservedSectors + copy * fatSectors;
    }
    std::uint32_t rootLba() const { return volumeStart + reservedSectors + fatCount * fatSectors; }
    std::uint32_t clusterLba(std::uint32_t c) const {
        return volumeStart + firstDataSector + (c - 2) * sectorsPerCluster;
    }
};

// True when the sector looks like a FAT boot sector rather than a partition sector.
bool looksLikeBootSector(const std::uint8_t* sector);

// Reads the boot sector found at zone sector volumeStart. limitSectors bounds the volume (the
// partition's length, or 0 when unknown). ERROR_SUCCESS, ERROR_UNRECOGNIZED_VOLUME for what is
// not FAT16/FAT32 with 512-byte sectors, ERROR_FILE_CORRUPT for numbers that cannot be.
std::uint32_t parseBootSector(const std::uint8_t* sector, std::uint32_t volumeStart,
                              std::uint32_t limitSectors, FatGeometry& out);

// The FAT partition of a partition sector: its first sector and length. False when none.
bool findFatPartition(const std::uint8_t* sector, std::uint32_t& start, std::uint32_t& length);

} // namespace platform
