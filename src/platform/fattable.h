#pragma once
// The file allocation table of a mounted volume, with FSInfo (FAT32). Entries are read through a
// sector cache; changes stay in the cache until flush() writes them to every FAT copy, so that a
// caller decides the order in which data, FAT and folder entries reach the disk.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/blockdevice.h"
#include "platform/fatgeometry.h"

namespace platform {

class FatTable {
public:
    FatTable(BlockDevice& device, const FatGeometry& geometry);

    // Values compared after masking to the entry width (28 bits on FAT32).
    bool endOfChain(std::uint32_t value) const;
    bool badCluster(std::uint32_t value) const;

    std::uint32_t get(std::uint32_t cluster, std::uint32_t& value);
    std::uint32_t set(std::uint32_t cluster, std::uint32_t value);

    // The clusters of a chain from first. ERROR_FILE_CORRUPT for a chain that leaves the
    // volume, meets a free or bad cluster, or loops.
    std::uint32_t chain(std::uint32_t first, std::vector<std::uint32_t>& out);

    // Finds count free clusters (nothing is marked). ERROR_DISK_FULL when there are fewer.
    std::uint32_t findFree(std::uint32_t count, std::vector<std::uint32_t>& out);
    // Marks clusters as a chain in order, ended, and hung after previous (0: a new chain).
    std::uint32_t link(std::uint32_t previous, const std::vector<std::uint32_t>& clusters);
    // Ends the chain at last (0: nothing kept) and frees the clusters after it.
    std::uint32_t freeAfter(std::uint32_t first, std::uint32_t last);
    // Frees a whole chain from first (0: nothing).
    std::uint32_t freeChain(std::uint32_t first);

    std::uint32_t freeClusters(std::uint32_t& out);

    // Writes changed FAT sectors to each copy in use, then FSInfo (free count, next free).
    std::uint32_t flush();
    // Forgets what was read, so the next operation sees changes made by someone else.
    void dropClean();

private:
    std::uint32_t sectorOf(std::uint32_t cluster, std::uint32_t& index,
                           std::uint32_t& offset) const;
    std::uint32_t loadSector(std::uint32_t index, std::vector<std::uint8_t>*& data);
    std::uint32_t ensureFreeCount();
    std::uint32_t writeFsInfo();

    BlockDevice& device_;
    FatGeometry g_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> cache_;
    std::map<std::uint32_t, bool> dirty_;
    std::optional<std::uint32_t> freeCount_;
    std::uint32_t nextFree_ = 2;
    bool fsInfoDirty_ = false;
};

} // namespace platform
