#include "disk/fatgeometry.h"

namespace disk {

namespace {

std::uint32_t fatLengthFor(std::uint32_t zoneSize, bool fat16, std::uint32_t sectorsPerCluster) {
    // Each FAT sector holds 256 FAT16 or 128 FAT32 entries; the 2 in the divisor stands for the
    // two FAT copies that share the space with the clusters they describe.
    const std::uint32_t entriesPerSector = fat16 ? 256 : 128;
    return zoneSize / (sectorsPerCluster * entriesPerSector + 2) + 1;
}

std::uint32_t fat32Clusters(std::uint32_t zoneSize, std::uint32_t sectorsPerCluster) {
    const std::uint64_t overhead =
        32 + 2 * static_cast<std::uint64_t>(fatLengthFor(zoneSize, false, sectorsPerCluster));
    if (zoneSize <= overhead) {
        return 0;
    }
    return static_cast<std::uint32_t>((zoneSize - overhead) / sectorsPerCluster);
}

} // namespace

bool IsFat16(std::uint32_t zoneSize) {
    return zoneSize > 0 && zoneSize <= kFat16MaxSectors;
}

bool IsFat16PartitionType(std::uint8_t partitionType) {
    return partitionType == 0x04 || partitionType == 0x0E;
}

std::uint8_t SectorsPerCluster(std::uint32_t zoneSize) {
    if (IsFat16(zoneSize)) {
        if (zoneSize <= 65536) {
            return 1;
        }
        if (zoneSize <= 131072) {
            return 2;
        }
        if (zoneSize <= 260096) {
            return 4;
        }
        if (zoneSize <= 522240) {
            return 8;
        }
        return 16;
    }
    std::uint32_t sectorsPerCluster = 8;
    while (sectorsPerCluster < 128 &&
           fat32Clusters(zoneSize, sectorsPerCluster) > kFat32MaxClusters) {
        sectorsPerCluster *= 2;
    }
    return static_cast<std::uint8_t>(sectorsPerCluster);
}

std::uint32_t FatLength(std::uint32_t zoneSize) {
    return fatLengthFor(zoneSize, IsFat16(zoneSize), SectorsPerCluster(zoneSize));
}

std::uint16_t ReservedSectors(std::uint32_t zoneSize) {
    return IsFat16(zoneSize) ? 1 : 32;
}

FatGeometry fatGeometry(std::uint32_t zoneSize) {
    FatGeometry g;
    g.type = IsFat16(zoneSize) ? FatType::Fat16 : FatType::Fat32;
    g.volumeSectors = zoneSize;
    g.sectorsPerCluster = SectorsPerCluster(zoneSize);
    g.reservedSectors = ReservedSectors(zoneSize);
    g.fatLength = FatLength(zoneSize);
    const std::uint64_t root = g.reservedSectors + 2 * static_cast<std::uint64_t>(g.fatLength);
    g.rootSectors = g.type == FatType::Fat16 ? kFat16RootSectors : g.sectorsPerCluster;
    // FAT16 keeps its root directory in front of the data area; FAT32 keeps it in cluster 2.
    const std::uint64_t data = g.type == FatType::Fat16 ? root + kFat16RootSectors : root;
    const std::uint64_t used = root + g.rootSectors;
    if (used <= zoneSize) {
        g.rootSector = static_cast<std::uint32_t>(root);
        g.dataSector = static_cast<std::uint32_t>(data);
        g.clusterCount = static_cast<std::uint32_t>((zoneSize - data) / g.sectorsPerCluster);
        // Fewer FAT16 clusters would be read as FAT12 and the volume taken for damaged.
        g.fits = g.type == FatType::Fat32 || g.clusterCount >= kFat16MinClusters;
    }
    return g;
}

std::uint32_t SmallestVolumeSectors() {
    // Boot sector, two FATs (17 sectors each by the length formula), the root directory and the
    // 4085 clusters.
    static const std::uint32_t smallest = [] {
        std::uint32_t size = kFat16MinClusters;
        while (!fatGeometry(size).fits) {
            ++size;
        }
        return size;
    }();
    return smallest;
}

} // namespace disk
