#pragma once
// The file allocation table of a mounted volume, with FSInfo (FAT32). Entries are read through a
// small sector cache of fixed size, whatever the size of the FAT; changes stay in the cache until
// flush() writes them to every FAT copy, so that a caller decides the order in which data, FAT
// and folder entries reach the disk. A cache full of changed sectors writes them out early: the
// callers change the FAT only once the data it will point at is on the disk, or once no entry
// points at the clusters any more, so an early FAT write keeps that order.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/blockdevice.h"
#include "platform/fatgeometry.h"

namespace platform {

class FatTable {
public:
    // FAT sectors held at most (128 KiB), and read per miss when the sectors follow.
    static constexpr std::uint32_t CacheSectors = 256;
    static constexpr std::uint32_t ReadAhead = 8;
    // FAT sectors read per command when the free clusters are counted.
    static constexpr std::uint32_t CountChunk = 128;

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

    // Sectors the cache holds now (at most CacheSectors).
    std::size_t cachedSectors() const { return where_.size(); }

private:
    struct Slot {
        std::uint32_t index = 0; // FAT sector held
        std::uint64_t used = 0;  // when it was last used, for eviction
        bool dirty = false;
        bool taken = false;
    };

    std::uint32_t sectorOf(std::uint32_t cluster, std::uint32_t& index,
                           std::uint32_t& offset) const;
    std::uint32_t fatSectorCount() const;
    std::uint32_t activeCopy() const;
    // The cached sector, read (with the sectors after it) when missing.
    std::uint32_t loadSector(std::uint32_t index, std::uint8_t*& data, std::uint32_t& slot);
    // A slot to fill: a free one, else the least recently used clean one; writes the changed
    // sectors out first when every slot holds one.
    std::uint32_t takeSlot(std::uint32_t& slot);
    std::uint8_t* slotData(std::uint32_t slot) { return pool_.data() + std::size_t{slot} * 512; }
    std::uint32_t writeDirty();
    std::uint32_t ensureFreeCount();
    std::uint32_t countFree(std::uint32_t& out);
    std::uint32_t writeFsInfo();

    BlockDevice& device_;
    FatGeometry g_;
    std::vector<std::uint8_t> pool_; // CacheSectors x 512 bytes, grown as slots are taken
    std::vector<Slot> slots_;
    std::unordered_map<std::uint32_t, std::uint32_t> where_; // FAT sector -> slot
    std::uint64_t clock_ = 0;
    std::optional<std::uint32_t> freeCount_;
    std::uint32_t nextFree_ = 2;
    bool fsInfoDirty_ = false;
};

} // namespace platform
