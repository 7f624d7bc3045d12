#include "platform/fattable.h"

#include <algorithm>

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
    index = cluster * width / 512;
    offset = cluster * width % 512;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::loadSector(std::uint32_t index, std::vector<std::uint8_t>*& data) {
    auto it = cache_.find(index);
    if (it == cache_.end()) {
        std::vector<std::uint8_t> sector(512);
        std::uint32_t copy = g_.activeFat >= 0 ? static_cast<std::uint32_t>(g_.activeFat) : 0;
        if (auto e = device_.read(g_.fatLba(copy) + index, 1, sector.data()))
            return e;
        it = cache_.emplace(index, std::move(sector)).first;
    }
    data = &it->second;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::get(std::uint32_t cluster, std::uint32_t& value) {
    std::uint32_t index = 0;
    std::uint32_t offset = 0;
    if (auto e = sectorOf(cluster, index, offset))
        return e;
    std::vector<std::uint8_t>* s = nullptr;
    if (auto e = loadSector(index, s))
        return e;
    const std::uint8_t* p = s->data() + offset;
    value = g_.type == FatType::Fat32 ? (le32(p) & 0x0FFFFFFF)
                                      : static_cast<std::uint32_t>(p[0] | p[1] << 8);
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::set(std::uint32_t cluster, std::uint32_t value) {
    std::uint32_t index = 0;
    std::uint32_t offset = 0;
    if (auto e = sectorOf(cluster, index, offset))
        return e;
    std::vector<std::uint8_t>* s = nullptr;
    if (auto e = loadSector(index, s))
        return e;
    std::uint8_t* p = s->data() + offset;
    if (g_.type == FatType::Fat32) {
        // The top four bits of a FAT32 entry are reserved and kept as found.
        put32(p, (le32(p) & 0xF0000000) | (value & 0x0FFFFFFF));
    } else {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
    }
    dirty_[index] = true;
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
    fsInfoDirty_ = true;
    return ERROR_SUCCESS;
}

std::uint32_t FatTable::freeChain(std::uint32_t first) {
    return first == 0 ? ERROR_SUCCESS : freeAfter(first, 0);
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
    std::uint32_t width = g_.type == FatType::Fat32 ? 4 : 2;
    std::uint32_t sectors = ((g_.maxCluster() + 1) * width + 511) / 512;
    std::vector<std::uint8_t> chunk;
    for (std::uint32_t index = 0; index < sectors;) {
        std::uint32_t n = std::min<std::uint32_t>(64, sectors - index);
        chunk.resize(static_cast<std::size_t>(n) * 512);
        std::uint32_t copy = g_.activeFat >= 0 ? static_cast<std::uint32_t>(g_.activeFat) : 0;
        if (auto e = device_.read(g_.fatLba(copy) + index, n, chunk.data()))
            return e;
        for (std::uint32_t k = 0; k < n; ++k)
            if (!cache_.count(index + k))
                cache_.emplace(index + k, std::vector<std::uint8_t>(chunk.begin() + k * 512,
                                                                    chunk.begin() + (k + 1) * 512));
        index += n;
    }
    for (std::uint32_t c = 2; c <= g_.maxCluster(); ++c) {
        std::uint32_t v = 0;
        if (auto e = get(c, v))
            return e;
        if (v == 0)
            ++count;
    }
    freeCount_ = count;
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

std::uint32_t FatTable::flush() {
    for (auto& [index, isDirty] : dirty_) {
        if (!isDirty)
            continue;
        const auto& data = cache_.at(index);
        for (std::uint32_t copy = 0; copy < g_.fatCount; ++copy) {
            if (g_.activeFat >= 0 && copy != static_cast<std::uint32_t>(g_.activeFat))
                continue;
            if (auto e = device_.write(g_.fatLba(copy) + index, 1, data.data()))
                return e;
        }
        isDirty = false;
    }
    dirty_.clear();
    if (fsInfoDirty_) {
        if (auto e = writeFsInfo())
            return e;
        fsInfoDirty_ = false;
    }
    return ERROR_SUCCESS;
}

void FatTable::dropClean() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (dirty_.count(it->first))
            ++it;
        else
            it = cache_.erase(it);
    }
    freeCount_.reset();
}

} // namespace platform
