#include "platform/fattable.h"

#include <algorithm>
#include <array>

#include "platform/lasterror.h"

namespace platform {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// FSInfo signatures: lead at 0, structure at 484, trail at 508.
constexpr std::uint32_t FsInfoLead = 0x41615252;
constexpr std::uint32_t FsInfoStruct = 0x61417272;
constexpr std::uint32_t FsInfoTrail = 0xAA550000;
constexpr std::uint32_t FsInfoUnknown = 0xFFFFFFFF;

} // namespace

FatTable::FatTable(BlockDevice& device, const FatGeometry& geometry)
    : device_(device), g_(geometry) {}

bool FatTable::endOfChain(std::uint32_t v) const {
    return g_.type == FatType::Fat32 ? v >= 0x0FFFFFF8 : v >= 0xFFF8;
}

bool FatTable::badCluster(std::uint32_t v) const {
    return g_.type == FatType::Fat32 ? v == 0x0FFFFFF7 : v == 0xFFF7;
}

std::uint32_t FatTable::sectorOf(std::uint32_t cluster, std::uint32_t& index,
                                 std::uint32_t& offset) const {
    if (cluster > g_.maxCluster())
        return ERROR_FILE_CORRUPT;
    std::uint32_t width = g_.type == FatType::Fat32 ? 4 : 2;
    index = static_cast<std::uint32_t>(std::uint64_t{cluster} * width / 512);
    offset = static_cast<std::uint32_t>(std::uint64_t{cluster} * width % 512);
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::fatSectorCount() const {
    std::uint64_t width = g_.type == FatType::Fat32 ? 4 : 2;
    return static_cast<std::uint32_t>((std::uint64_t{g_.maxCluster()} + 1) * width / 512 +
                                      ((std::uint64_t{g_.maxCluster()} + 1) * width % 512 != 0));
}

std::uint32_t FatTable::activeCopy() const {
    return g_.activeFat >= 0 ? static_cast<std::uint32_t>(g_.activeFat) : 0;
}

std::uint32_t FatTable::takeSlot(std::uint32_t& slot) {
    if (pool_.empty())
        pool_.resize(std::size_t{CacheSectors} * 512);
    if (slots_.size() < CacheSectors) {
        slots_.emplace_back();
        slot = static_cast<std::uint32_t>(slots_.size() - 1);
        return ERROR_SUCCESS;
    }
    auto leastUsedClean = [this]() -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> best;
        for (std::uint32_t i = 0; i < slots_.size(); ++i) {
            const Slot& s = slots_[i];
            if (!s.taken || s.dirty)
                continue;
            if (!best || s.used < slots_[*best].used)
                best = i;
        }
        return best;
    };
    auto found = leastUsedClean();
    if (!found) {
        // Every slot holds a change: they go to the disk now, in the order the callers keep.
        if (auto e = writeDirty())
            return e;
        found = leastUsedClean();
    }
    for (std::uint32_t i = 0; !found && i < slots_.size(); ++i)
        if (!slots_[i].taken)
            found = i;
    if (!found)
        return ERROR_NOT_ENOUGH_MEMORY;
    slot = *found;
    if (slots_[slot].taken)
        where_.erase(slots_[slot].index);
    slots_[slot] = Slot{};
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::loadSector(std::uint32_t index, std::uint8_t*& data, std::uint32_t& slot) {
    auto it = where_.find(index);
    if (it != where_.end()) {
        slot = it->second;
        slots_[slot].used = ++clock_;
        data = slotData(slot);
        return ERROR_SUCCESS;
    }
    // The sector and those after it up to the next one held (a chain or a search for free
    // clusters mostly goes forward), in one command.
    std::uint32_t total = fatSectorCount();
    std::uint32_t run = 1;
    while (run < ReadAhead && index + run < total && !where_.count(index + run))
        ++run;
    std::array<std::uint8_t, ReadAhead * 512> buffer;
    if (auto e = device_.read(g_.fatLba(activeCopy()) + index, run, buffer.data()))
        return e;
    // The sector asked for last, so it is the most recently used.
    for (std::uint32_t k = run; k-- > 0;) {
        std::uint32_t s = 0;
        if (auto e = takeSlot(s))
            return e;
        std::copy_n(buffer.data() + std::size_t{k} * 512, 512, slotData(s));
        slots_[s].index = index + k;
        slots_[s].taken = true;
        slots_[s].used = ++clock_;
        where_[index + k] = s;
        slot = s;
    }
    data = slotData(slot);
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::get(std::uint32_t cluster, std::uint32_t& value) {
    std::uint32_t index = 0;
    std::uint32_t offset = 0;
    if (auto e = sectorOf(cluster, index, offset))
        return e;
    std::uint8_t* s = nullptr;
    std::uint32_t slot = 0;
    if (auto e = loadSector(index, s, slot))
        return e;
    const std::uint8_t* p = s + offset;
    value = g_.type == FatType::Fat32 ? (le32(p) & 0x0FFFFFFF)
                                      : static_cast<std::uint32_t>(p[0] | p[1] << 8);
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::set(std::uint32_t cluster, std::uint32_t value) {
    std::uint32_t index = 0;
    std::uint32_t offset = 0;
    if (auto e = sectorOf(cluster, index, offset))
        return e;
    std::uint8_t* s = nullptr;
    std::uint32_t slot = 0;
    if (auto e = loadSector(index, s, slot))
        return e;
    std::uint8_t* p = s + offset;
    if (g_.type == FatType::Fat32) {
        // The top four bits of a FAT32 entry are reserved and kept as found.
        put32(p, (le32(p) & 0xF0000000) | (value & 0x0FFFFFFF));
    } else {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
    }
    slots_[slot].dirty = true;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::chain(std::uint32_t first, std::vector<std::uint32_t>& out) {
    out.clear();
    std::uint32_t c = first;
    while (true) {
        if (!g_.validCluster(c))
            return ERROR_FILE_CORRUPT;
        // More links than clusters: the chain loops.
        if (out.size() >= g_.clusterCount)
            return ERROR_FILE_CORRUPT;
        out.push_back(c);
        std::uint32_t next = 0;
        if (auto e = get(c, next))
            return e;
        if (endOfChain(next))
            return ERROR_SUCCESS;
        if (next == 0 || badCluster(next))
            return ERROR_FILE_CORRUPT;
        c = next;
    }
}

std::uint32_t FatTable::findFree(std::uint32_t count, std::vector<std::uint32_t>& out) {
    out.clear();
    if (count == 0)
        return ERROR_SUCCESS;
    std::uint32_t start = g_.validCluster(nextFree_) ? nextFree_ : 2;
    for (std::uint32_t i = 0; i < g_.clusterCount && out.size() < count; ++i) {
        std::uint32_t c = 2 + (start - 2 + i) % g_.clusterCount;
        std::uint32_t v = 0;
        if (auto e = get(c, v))
            return e;
        if (v == 0)
            out.push_back(c);
    }
    if (out.size() < count) {
        // The whole FAT was searched: what was found is the free count, whatever FSInfo said.
        std::uint32_t found = static_cast<std::uint32_t>(out.size());
        if (freeCount_ != found) {
            freeCount_ = found;
            fsInfoDirty_ = true;
        }
        out.clear();
        return ERROR_DISK_FULL;
    }
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::link(std::uint32_t previous, const std::vector<std::uint32_t>& clusters) {
    if (clusters.empty())
        return ERROR_SUCCESS;
    if (auto e = ensureFreeCount())
        return e;
    if (*freeCount_ < clusters.size()) {
        // Free clusters the count did not know of: it was wrong, so it is counted again (the
        // clusters about to be linked are still free in the FAT).
        std::uint32_t counted = 0;
        if (auto e = countFree(counted))
            return e;
        freeCount_ = counted;
    }
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        std::uint32_t next = i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF;
        if (auto e = set(clusters[i], g_.type == FatType::Fat32 ? next : (next & 0xFFFF)))
            return e;
    }
    if (previous != 0)
        if (auto e = set(previous, clusters.front()))
            return e;
    *freeCount_ -=
        std::min<std::uint32_t>(*freeCount_, static_cast<std::uint32_t>(clusters.size()));
    nextFree_ = clusters.back() + 1 <= g_.maxCluster() ? clusters.back() + 1 : 2;
    fsInfoDirty_ = true;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::freeAfter(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> clusters;
    if (auto e = chain(first, clusters))
        return e;
    if (auto e = ensureFreeCount())
        return e;
    std::size_t keep = 0;
    if (last != 0) {
        while (keep < clusters.size() && clusters[keep] != last)
            ++keep;
        if (keep == clusters.size())
            return ERROR_FILE_CORRUPT;
        ++keep;
        if (auto e = set(last, g_.type == FatType::Fat32 ? 0x0FFFFFFF : 0xFFFF))
            return e;
    }
    for (std::size_t i = keep; i < clusters.size(); ++i) {
        if (auto e = set(clusters[i], 0))
            return e;
        ++*freeCount_;
    }
    if (*freeCount_ > g_.clusterCount) {
        // More free clusters than the volume has: the count was wrong; count what is free now.
        std::uint32_t counted = 0;
        if (auto e = countFree(counted))
            return e;
        freeCount_ = counted;
    }
    fsInfoDirty_ = true;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::freeChain(std::uint32_t first) {
    return first == 0 ? ERROR_SUCCESS : freeAfter(first, 0);
}

std::uint32_t FatTable::countFree(std::uint32_t& out) {
    // The FAT streams through one buffer, whatever its length; sectors changed in the cache and
    // not yet written count as they are in the cache.
    std::uint32_t width = g_.type == FatType::Fat32 ? 4 : 2;
    std::uint32_t perSector = 512 / width;
    std::uint32_t sectors = fatSectorCount();
    std::vector<std::uint8_t> chunk(std::size_t{CountChunk} * 512);
    std::uint32_t count = 0;
    for (std::uint32_t index = 0; index < sectors;) {
        std::uint32_t n = std::min(CountChunk, sectors - index);
        if (auto e = device_.read(g_.fatLba(activeCopy()) + index, n, chunk.data()))
            return e;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t* s = chunk.data() + std::size_t{k} * 512;
            if (auto it = where_.find(index + k); it != where_.end())
                s = slotData(it->second);
            std::uint64_t firstEntry = std::uint64_t{index + k} * perSector;
            for (std::uint32_t e = 0; e < perSector; ++e) {
                std::uint64_t cluster = firstEntry + e;
                if (cluster < 2)
                    continue;
                if (cluster > g_.maxCluster())
                    break;
                const std::uint8_t* p = s + e * width;
                std::uint32_t v = width == 4 ? (le32(p) & 0x0FFFFFFF)
                                             : static_cast<std::uint32_t>(p[0] | p[1] << 8);
                if (v == 0)
                    ++count;
            }
        }
        index += n;
    }
    out = count;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::ensureFreeCount() {
    if (freeCount_)
        return ERROR_SUCCESS;
    // FAT32 keeps the free count in FSInfo, trusted as Windows trusts it when it is plausible (a
    // FAT32 table can be megabytes long). FAT16, or an unset (FFFFFFFFh) or impossible count:
    // count in the FAT, which is what the free count must agree with.
    if (g_.fsInfoSector != 0) {
        std::uint8_t s[512];
        if (device_.read(g_.volumeStart + g_.fsInfoSector, 1, s) == ERROR_SUCCESS &&
            le32(s) == FsInfoLead && le32(s + 484) == FsInfoStruct) {
            std::uint32_t hint = le32(s + 492);
            if (g_.validCluster(hint))
                nextFree_ = hint;
            std::uint32_t count = le32(s + 488);
            if (count != FsInfoUnknown && count <= g_.clusterCount) {
                freeCount_ = count;
                return ERROR_SUCCESS;
            }
        }
    }
    std::uint32_t count = 0;
    if (auto e = countFree(count))
        return e;
    freeCount_ = count;
    // Counted once, kept in FSInfo, as a system's FAT driver keeps it, so that no one counts
    // again. Only while the FAT on the disk is what was counted; a drive that refuses the write
    // (write-protected) keeps the old FSInfo and the count is still right for this caller.
    bool pending =
        std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.taken && s.dirty; });
    if (pending)
        fsInfoDirty_ = true;
    else
        (void)writeFsInfo();
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::freeClusters(std::uint32_t& out) {
    if (auto e = ensureFreeCount())
        return e;
    out = *freeCount_;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::writeFsInfo() {
    if (g_.type != FatType::Fat32 || g_.fsInfoSector == 0 || !freeCount_)
        return ERROR_SUCCESS;
    std::uint8_t s[512];
    if (auto e = device_.read(g_.volumeStart + g_.fsInfoSector, 1, s))
        return e;
    // Only a sector that carries the FSInfo signatures is ours to update.
    if (le32(s) != FsInfoLead || le32(s + 484) != FsInfoStruct || le32(s + 508) != FsInfoTrail)
        return ERROR_SUCCESS;
    put32(s + 488, *freeCount_); // FSI_Free_Count
    put32(s + 492, nextFree_);   // FSI_Nxt_Free
    return device_.write(g_.volumeStart + g_.fsInfoSector, 1, s);
}

std::uint32_t FatTable::writeDirty() {
    std::vector<std::uint32_t> dirty;
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].taken && slots_[i].dirty)
            dirty.push_back(i);
    std::sort(dirty.begin(), dirty.end(), [this](std::uint32_t a, std::uint32_t b) {
        return slots_[a].index < slots_[b].index;
    });
    // Runs of consecutive sectors go out in one command per FAT copy.
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i + 1;
        while (j < dirty.size() && j - i < ReadAhead * 16 &&
               slots_[dirty[j]].index == slots_[dirty[j - 1]].index + 1)
            ++j;
        run.resize((j - i) * 512);
        for (std::size_t k = i; k < j; ++k)
            std::copy_n(slotData(dirty[k]), 512, run.data() + (k - i) * 512);
        std::uint32_t first = slots_[dirty[i]].index;
        for (std::uint32_t copy = 0; copy < g_.fatCount; ++copy) {
            if (g_.activeFat >= 0 && copy != static_cast<std::uint32_t>(g_.activeFat))
                continue;
            if (auto e = device_.write(g_.fatLba(copy) + first, static_cast<std::uint32_t>(j - i),
                                       run.data()))
                return e;
        }
        for (std::size_t k = i; k < j; ++k)
            slots_[dirty[k]].dirty = false;
        i = j;
    }
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::flush() {
    if (auto e = writeDirty())
        return e;
    if (fsInfoDirty_) {
        if (auto e = writeFsInfo())
            return e;
        fsInfoDirty_ = false;
    }
    return ERROR_SUCCESS;
}

void FatTable::dropClean() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].taken && !slots_[i].dirty) {
            where_.erase(slots_[i].index);
            slots_[i] = Slot{};
        }
    }
    freeCount_.reset();
}

} // namespace platform
