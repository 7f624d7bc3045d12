// The FAT type, cluster size and FAT length that every zone size gets, at the edges of each band
// and for zones too large for 16-bit FAT lengths.
#include <gtest/gtest.h>

#include <cstdint>

#include "disk/fatgeometry.h"

namespace {

using disk::FatType;

struct GeometryCase {
    std::uint32_t size;
    FatType type;
    std::uint32_t sectorsPerCluster;
    std::uint32_t fatLength;
    std::uint32_t reserved;
};

class FatGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(FatGeometryTable, TypeClusterSizeAndFatLength) {
    const GeometryCase c = GetParam();
    EXPECT_EQ(disk::IsFat16(c.size), c.type == FatType::Fat16);
    EXPECT_EQ(disk::SectorsPerCluster(c.size), c.sectorsPerCluster);
    EXPECT_EQ(disk::FatLength(c.size), c.fatLength);
    EXPECT_EQ(disk::ReservedSectors(c.size), c.reserved);
    const disk::FatGeometry g = disk::fatGeometry(c.size);
    EXPECT_EQ(g.type, c.type);
    EXPECT_EQ(g.fatLength, c.fatLength);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, FatGeometryTable,
    ::testing::Values(
        // FAT16 bands, first and last size of each.
        GeometryCase{1, FatType::Fat16, 1, 1, 1}, GeometryCase{945, FatType::Fat16, 1, 4, 1},
        GeometryCase{65536, FatType::Fat16, 1, 255, 1},
        GeometryCase{65537, FatType::Fat16, 2, 128, 1},
        GeometryCase{131072, FatType::Fat16, 2, 256, 1},
        GeometryCase{131073, FatType::Fat16, 4, 128, 1},
        GeometryCase{260096, FatType::Fat16, 4, 254, 1},
        GeometryCase{260097, FatType::Fat16, 8, 127, 1},
        GeometryCase{522240, FatType::Fat16, 8, 255, 1},
        GeometryCase{522241, FatType::Fat16, 16, 128, 1},
        GeometryCase{1046528, FatType::Fat16, 16, 256, 1},
        // FAT32 from one sector past 511 MB.
        GeometryCase{1046529, FatType::Fat32, 8, 1021, 32},
        GeometryCase{16777216, FatType::Fat32, 8, 16353, 32},
        // A zone of size 0 counts as FAT32.
        GeometryCase{0, FatType::Fat32, 8, 1, 32},
        // Last zone whose FAT length fits 16 bits, and the first that does not.
        GeometryCase{67238909, FatType::Fat32, 8, 65535, 32},
        GeometryCase{67238910, FatType::Fat32, 8, 65536, 32},
        // 1 TiB still has 4 KB clusters; one sector more than 8-sector clusters can count
        // takes 8 KB clusters, and so does the largest zone the 32-bit sector numbers allow.
        GeometryCase{2147483648u, FatType::Fat32, 8, 2093064, 32},
        GeometryCase{2151677847u, FatType::Fat32, 8, 2097152, 32},
        GeometryCase{2151677848u, FatType::Fat32, 16, 1049599, 32},
        GeometryCase{4294967295u, FatType::Fat32, 16, 2095106, 32}));

TEST(FatGeometry, Fat16PartitionTypes) {
    struct {
        std::uint8_t type;
        bool fat16;
    } cases[] = {{0x04, true},  {0x0E, true},  {0x06, false},
                 {0x0B, false}, {0x0C, false}, {0x00, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(disk::IsFat16PartitionType(c.type), c.fat16) << int(c.type);
    }
}

// Real FAT drivers decide between FAT16 and FAT32 by the cluster count alone, and a FAT has to
// hold an entry for every cluster: check both at the edges where they are tightest.
TEST(FatGeometry, ClusterCountsMatchTypeAndFitTheFat) {
    const std::uint32_t sizes[] = {4200,        65536,       65537,       131072,     131073,
                                   260096,      260097,      522240,      522241,     1046528,
                                   1046529,     16777216,    67238909,    67238910,   2147483648u,
                                   2151677847u, 2151677848u, 3000000000u, 4294967295u};
    for (const std::uint32_t size : sizes) {
        SCOPED_TRACE(size);
        const disk::FatGeometry g = disk::fatGeometry(size);
        ASSERT_TRUE(g.fits);
        const std::uint64_t entriesPerSector = g.type == FatType::Fat16 ? 256 : 128;
        EXPECT_GE(g.fatLength * entriesPerSector, std::uint64_t{g.clusterCount} + 2);
        EXPECT_EQ(g.dataSector + std::uint64_t{g.clusterCount} * g.sectorsPerCluster <= size, true);
        if (g.type == FatType::Fat16) {
            EXPECT_GE(g.clusterCount, 4085u);
            EXPECT_LT(g.clusterCount, 65525u);
        } else {
            EXPECT_GE(g.clusterCount, 65525u);
            EXPECT_LE(g.clusterCount, disk::kFat32MaxClusters);
        }
    }
}

TEST(FatGeometry, RootDirectoryAndDataArea) {
    struct {
        std::uint32_t size;
        std::uint32_t rootSector;
        std::uint32_t rootSectors;
        std::uint32_t dataSector;
    } cases[] = {
        // FAT16: boot sector, two FATs, then the 32-sector root directory before cluster 2.
        {65536, 1 + 2 * 255, 32, 1 + 2 * 255 + 32},
        {1046528, 1 + 2 * 256, 32, 1 + 2 * 256 + 32},
        // FAT32: 32 reserved sectors, two FATs, then cluster 2, which is the root directory.
        {1046529, 32 + 2 * 1021, 8, 32 + 2 * 1021},
        {4294967295u, 32 + 2 * 2095106, 16, 32 + 2 * 2095106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const disk::FatGeometry g = disk::fatGeometry(c.size);
        EXPECT_EQ(g.rootSector, c.rootSector);
        EXPECT_EQ(g.rootSectors, c.rootSectors);
        EXPECT_EQ(g.dataSector, c.dataSector);
    }
}

TEST(FatGeometry, VolumeTooSmallForFat16DoesNotFit) {
    // A FAT16 volume needs 4085 clusters at least: with fewer every FAT driver reads it as FAT12.
    // With one-sector clusters that takes the boot sector, two 17-sector FATs, the 32-sector
    // root directory and the clusters: 4152 sectors.
    EXPECT_EQ(disk::SmallestVolumeSectors(), 4152u);
    EXPECT_FALSE(disk::fatGeometry(1).fits);
    EXPECT_FALSE(disk::fatGeometry(35).fits) << "its structures fit, but it has one cluster";
    EXPECT_FALSE(disk::fatGeometry(945).fits);
    EXPECT_FALSE(disk::fatGeometry(3537).fits) << "the secure zone of a 17 MB disk";
    EXPECT_FALSE(disk::fatGeometry(4151).fits);
    const disk::FatGeometry smallest = disk::fatGeometry(4152);
    EXPECT_TRUE(smallest.fits);
    EXPECT_EQ(smallest.clusterCount, disk::kFat16MinClusters);
    EXPECT_EQ(smallest.fatLength, 17u);
    // FAT32 of size 0 holds nothing.
    EXPECT_FALSE(disk::fatGeometry(0).fits);
}

} // namespace
