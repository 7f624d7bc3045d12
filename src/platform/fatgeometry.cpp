#include "platform/fatgeometry.h"

#include "platform/lasterror.h"

namespace platform {

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool powerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

bool looksLikeBootSector(const std::uint8_t* s) {
    // A jump over the parameter block (EB xx 90 or E9 xx xx), 512 bytes per sector, a power of
    // two sectors per cluster, at least one reserved sector and one FAT.
    bool jump = (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9;
    return jump && le16(s + 11) == 512 && powerOfTwo(s[13]) && le16(s + 14) >= 1 && s[16] >= 1;
}

std::uint32_t parseBootSector(const std::uint8_t* s, std::uint32_t volumeStart,
                              std::uint32_t limitSectors, FatGeometry& g) {
    if (!looksLikeBootSector(s) || s[510] != 0x55 || s[511] != 0xAA)
        return ERROR_UNRECOGNIZED_VOLUME;
    g = FatGeometry{};
    g.volumeStart = volumeStart;
    g.sectorsPerCluster = s[13];          // BPB_SecPerClus
    g.reservedSectors = le16(s + 14);     // BPB_RsvdSecCnt
    g.fatCount = s[16];                   // BPB_NumFATs
    g.rootEntries = le16(s + 17);         // BPB_RootEntCnt (0 on FAT32)
    std::uint32_t total16 = le16(s + 19); // BPB_TotSec16
    std::uint32_t fat16 = le16(s + 22);   // BPB_FATSz16 (0 on FAT32)
    std::uint32_t total32 = le32(s + 32); // BPB_TotSec32
    g.totalSectors = total16 != 0 ? total16 : total32;
    bool fat32Layout = fat16 == 0;
    g.fatSectors = fat32Layout ? le32(s + 36) : fat16; // BPB_FATSz32 at 36 on FAT32
    if (g.fatCount > 4 || g.fatSectors == 0 || g.totalSectors == 0)
        return ERROR_FILE_CORRUPT;
    if (limitSectors != 0 && g.totalSectors > limitSectors)
        return ERROR_FILE_CORRUPT;
    if (static_cast<std::uint64_t>(volumeStart) + g.totalSectors > 0xFFFFFFFFull)
        return ERROR_FILE_CORRUPT;
    g.rootSectors = (g.rootEntries * 32 + 511) / 512;
    std::uint64_t firstData = static_cast<std::uint64_t>(g.reservedSectors) +
                              static_cast<std::uint64_t>(g.fatCount) * g.fatSectors + g.rootSectors;
    if (firstData >= g.totalSectors)
        return ERROR_FILE_CORRUPT;
    g.firstDataSector = static_cast<std::uint32_t>(firstData);
    g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
    // The cluster count alone decides the FAT type.
    if (g.clusterCount < 4085)
        return ERROR_UNRECOGNIZED_VOLUME; // FAT12 is not used on these drives
    g.type = g.clusterCount < 65525 ? FatType::Fat16 : FatType::Fat32;
    if ((g.type == FatType::Fat32) != fat32Layout)
        return ERROR_FILE_CORRUPT;
    std::uint64_t entriesPerFat =
        static_cast<std::uint64_t>(g.fatSectors) * 512 / (g.type == FatType::Fat32 ? 4 : 2);
    if (entriesPerFat < static_cast<std::uint64_t>(g.clusterCount) + 2)
        return ERROR_FILE_CORRUPT; // the FAT cannot describe every cluster
    if (g.type == FatType::Fat16) {
        if (g.rootEntries == 0)
            return ERROR_FILE_CORRUPT;
    } else {
        if (g.rootEntries != 0 || le16(s + 42) != 0) // BPB_FSVer must be 0.0
            return ERROR_FILE_CORRUPT;
        std::uint16_t extFlags = le16(s + 40); // BPB_ExtFlags: bit 7 mirroring off, 0-3 active
        if (extFlags & 0x80) {
            g.activeFat = extFlags & 0x0F;
            if (static_cast<std::uint32_t>(g.activeFat) >= g.fatCount)
                return ERROR_FILE_CORRUPT;
        }
        g.rootCluster = le32(s + 44); // BPB_RootClus
        if (!g.validCluster(g.rootCluster))
            return ERROR_FILE_CORRUPT;
        std::uint32_t fsInfo = le16(s + 48); // BPB_FSInfo
        g.fsInfoSector = (fsInfo >= 1 && fsInfo < g.reservedSectors) ? fsInfo : 0;
    }
    return ERROR_SUCCESS;
}

bool findFatPartition(const std::uint8_t* s, std::uint32_t& start, std::uint32_t& length) {
    if (s[510] != 0x55 || s[511] != 0xAA)
        return false;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = s + 446 + 16 * i; // partition entries at 1BEh, 16 bytes each
        std::uint8_t type = e[4];
        // 04h/06h/0Eh FAT16, 0Bh/0Ch FAT32 (CHS or LBA addressing); 01h is FAT12.
        bool fat = type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B || type == 0x0C;
        std::uint32_t first = le32(e + 8);
        std::uint32_t count = le32(e + 12);
        if (fat && first != 0 && count != 0) {
            start = first;
            length = count;
            return true;
        }
    }
    return false;
}

} // namespace platform
