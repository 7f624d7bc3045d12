// A zone of hundreds of thousands of clusters: the FAT view keeps a bounded part of the FAT in
// memory whatever the FAT's length, counts free clusters once and keeps the count in FSInfo, and
// reads nothing again while the zone's change stamp says nothing changed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/blockdevice.h"
#include "platform/fattable.h"
#include "platform/fatvolume.h"
#include "platform/lasterror.h"

// Heap in use and its peak, for the whole program (this test is its own process).
namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* counted(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc();
    long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void uncounted(void* p) {
    if (!p)
        return;
    heapNow -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t n) {
    return counted(n);
}
void* operator new[](std::size_t n) {
    return counted(n);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

using namespace platform;

namespace {

constexpr std::uint32_t kClusters = 600000; // one sector each
constexpr std::uint32_t kReserved = 32;
constexpr std::uint32_t kFatSectors = ((kClusters + 2) * 4 + 511) / 512;
constexpr std::uint32_t kFirstFat = kReserved;
constexpr std::uint32_t kTotal = kReserved + 2 * kFatSectors + kClusters;
// Clusters left free at the very end of a volume whose other clusters are taken.
constexpr std::uint32_t kFreeAtEnd = 100;

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
std::uint32_t get32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Sectors never written read as zeros; reads of the first FAT copy are counted.
class SparseDevice : public BlockDevice {
public:
    using Sector = std::array<std::uint8_t, 512>;
    std::uint32_t read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override {
        if (std::uint64_t{lba} + count > kTotal)
            return ERROR_SECTOR_NOT_FOUND;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t s = lba + i;
            if (s >= kFirstFat && s < kFirstFat + kFatSectors)
                ++fatReads;
            auto it = sectors.find(s);
            if (it == sectors.end())
                std::memset(out + std::size_t{i} * 512, 0, 512);
            else
                std::memcpy(out + std::size_t{i} * 512, it->second.data(), 512);
        }
        ++reads;
        return ERROR_SUCCESS;
    }
    std::uint32_t write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* in) override {
        if (std::uint64_t{lba} + count > kTotal)
            return ERROR_SECTOR_NOT_FOUND;
        for (std::uint32_t i = 0; i < count; ++i)
            std::memcpy(sectors[lba + i].data(), in + std::size_t{i} * 512, 512);
        return ERROR_SUCCESS;
    }
    Sector& at(std::uint32_t lba) { return sectors[lba]; }

    std::unordered_map<std::uint32_t, Sector> sectors;
    std::uint64_t fatReads = 0;
    std::uint64_t reads = 0;
};

// A FAT32 volume at sector 0 with an empty root in cluster 2 and the free count unknown. With
// `crowded`, every cluster but the last kFreeAtEnd holds a one-cluster file of no folder's.
std::shared_ptr<SparseDevice> makeVolume(bool crowded) {
    auto d = std::make_shared<SparseDevice>();
    std::uint8_t* b = d->at(0).data();
    b[0] = 0xEB; // jump over the parameter block
    b[1] = 0x58;
    b[2] = 0x90;
    std::memcpy(b + 3, "TESTVOL ", 8);
    put16(b + 11, 512); // bytes per sector
    b[13] = 1;          // sectors per cluster
    put16(b + 14, kReserved);
    b[16] = 2;             // FAT copies
    b[21] = 0xF8;          // media
    put32(b + 32, kTotal); // sectors
    put32(b + 36, kFatSectors);
    put32(b + 44, 2); // root cluster
    put16(b + 48, 1); // FSInfo sector
    put16(b + 50, 6); // backup boot sector
    b[66] = 0x29;
    std::memcpy(b + 82, "FAT32   ", 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    std::uint8_t* f = d->at(1).data();
    put32(f, 0x41615252);
    put32(f + 484, 0x61417272);
    put32(f + 488, 0xFFFFFFFF); // free count unknown
    put32(f + 492, 2);
    put32(f + 508, 0xAA550000);
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        std::uint32_t fat = kFirstFat + copy * kFatSectors;
        if (crowded) {
            for (std::uint32_t c = 0; c < kClusters + 2 - kFreeAtEnd; ++c)
                put32(d->at(fat + c / 128).data() + c % 128 * 4, 0x0FFFFFFF);
        }
        std::uint8_t* first = d->at(fat).data();
        put32(first, 0x0FFFFFF8);
        put32(first + 4, 0x0FFFFFFF);
        put32(first + 8, 0x0FFFFFFF); // the root's one cluster
    }
    return d;
}

std::shared_ptr<FatVolume> mount(const std::shared_ptr<SparseDevice>& d) {
    std::shared_ptr<FatVolume> v;
    EXPECT_EQ(FatVolume::mount(d, nullptr, v), ERROR_SUCCESS);
    return v;
}

// What an operation added to the heap at its peak, over what was in use before it.
template <class Work> long long heapGrowth(Work work) {
    long long before = heapNow.load();
    heapPeak = before;
    work();
    return heapPeak.load() - before;
}

// The whole FAT in memory would be kFatSectors x 512 bytes (2.3 MB); a bounded cache stays far
// below that.
constexpr long long kHeapBound = 512 * 1024;
static_assert(std::uint64_t{kFatSectors} * 512 > 4 * kHeapBound);

TEST(LargeVolume, CountingFreeClustersStreamsTheFatOnceAndKeepsTheCountInFsInfo) {
    auto d = makeVolume(false);
    auto v = mount(d);
    ASSERT_TRUE(v);
    std::uint32_t freeClusters = 0;
    std::uint32_t total = 0;
    long long grown = heapGrowth([&] { EXPECT_EQ(v->space(freeClusters, total), ERROR_SUCCESS); });
    EXPECT_EQ(total, kClusters);
    EXPECT_EQ(freeClusters, kClusters - 1);
    EXPECT_GE(d->fatReads, kFatSectors); // the count did read the whole FAT...
    EXPECT_LT(grown, kHeapBound);        // ...without holding it
    EXPECT_LE(v->cachedFatSectors(), FatTable::CacheSectors);
    // The count is kept in FSInfo, where the next reader (this volume or any other) finds it.
    EXPECT_EQ(get32(d->at(1).data() + 488), kClusters - 1);
    auto again = mount(d);
    d->fatReads = 0;
    ASSERT_EQ(again->space(freeClusters, total), ERROR_SUCCESS);
    EXPECT_EQ(freeClusters, kClusters - 1);
    EXPECT_EQ(d->fatReads, 0u);
}

TEST(LargeVolume, AWriteThatSearchesTheWholeFatHoldsOnlyTheCache) {
    auto d = makeVolume(true);
    auto v = mount(d);
    ASSERT_TRUE(v);
    std::vector<std::uint8_t> data(8 * 512, 0x42);
    FatOpenFile file;
    long long grown = heapGrowth([&] {
        ASSERT_EQ(v->createFile({"LATE.BIN"}, 0, file), ERROR_SUCCESS);
        // The only free clusters are at the end of the FAT: the search passes every sector.
        ASSERT_EQ(v->write(file, 0, data.data(), static_cast<std::uint32_t>(data.size())),
                  ERROR_SUCCESS);
    });
    EXPECT_GE(d->fatReads, kFatSectors);
    EXPECT_LT(grown, kHeapBound);
    EXPECT_LE(v->cachedFatSectors(), FatTable::CacheSectors);
    ASSERT_EQ(file.chain.size(), 8u);
    EXPECT_GE(file.chain.front(), kClusters + 2 - kFreeAtEnd);

    // What was written reads back through a volume mounted afresh, and the count is right.
    auto fresh = mount(d);
    FatOpenFile opened;
    ASSERT_EQ(fresh->openFile({"LATE.BIN"}, opened), ERROR_SUCCESS);
    std::vector<std::uint8_t> back(data.size());
    std::uint32_t got = 0;
    ASSERT_EQ(fresh->read(opened, 0, back.data(), static_cast<std::uint32_t>(back.size()), got),
              ERROR_SUCCESS);
    EXPECT_EQ(back, data);
    std::uint32_t freeClusters = 0;
    std::uint32_t total = 0;
    ASSERT_EQ(fresh->space(freeClusters, total), ERROR_SUCCESS);
    EXPECT_EQ(freeClusters, kFreeAtEnd - 8);
}

TEST(LargeVolume, NothingIsReadAgainWhileTheStampStaysTheSame) {
    auto d = makeVolume(false);
    auto v = mount(d);
    ASSERT_TRUE(v);
    std::string stamp = "quiet";
    v->setChangeStamp([&stamp] { return stamp; });
    std::uint32_t freeClusters = 0;
    std::uint32_t total = 0;
    ASSERT_EQ(v->space(freeClusters, total), ERROR_SUCCESS);

    struct Case {
        const char* name;
        std::string stamp;
        bool readsAgain;
    };
    for (const Case& c : {Case{"same stamp", "quiet", false}, Case{"new stamp", "written", true},
                          Case{"unknown", "", true}, Case{"unknown again", "", true}}) {
        stamp = c.stamp;
        d->reads = 0;
        ASSERT_EQ(v->space(freeClusters, total), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(d->reads != 0, c.readsAgain) << c.name;
        EXPECT_EQ(freeClusters, kClusters - 1) << c.name;
    }

    // Someone else takes clusters and says so in FSInfo: a new stamp makes it seen.
    put32(d->at(1).data() + 488, 1234);
    stamp = "quiet";
    ASSERT_EQ(v->space(freeClusters, total), ERROR_SUCCESS);
    EXPECT_EQ(freeClusters, 1234u);
}

} // namespace
