// Partition sectors of the zones: CHS addresses with 255 heads and 63 sectors, the type by size,
// and the whole sector byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "disk/partitionsector.h"

namespace {

struct ChsCase {
    std::uint32_t sector;
    std::uint8_t head;
    std::uint8_t sectorByte; // sector number and cylinder bits 8-9
    std::uint8_t cylinderLow;
};

class ChsTable : public ::testing::TestWithParam<ChsCase> {};

TEST_P(ChsTable, Encodes) {
    const ChsCase c = GetParam();
    const disk::ChsAddress chs = disk::encodeChs(c.sector);
    EXPECT_EQ(chs.head, c.head);
    EXPECT_EQ(chs.sectorAndCylinderHigh, c.sectorByte);
    EXPECT_EQ(chs.cylinderLow, c.cylinderLow);
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, ChsTable,
    ::testing::Values(ChsCase{0, 0x00, 0x01, 0x00},       // first sector of the disk
                      ChsCase{62, 0x00, 0x3F, 0x00},      // last sector of the first track
                      ChsCase{63, 0x01, 0x01, 0x00},      // the public zone's volume
                      ChsCase{16064, 0xFE, 0x3F, 0x00},   // last sector of cylinder 0
                      ChsCase{16065, 0x00, 0x01, 0x01},   // first of cylinder 1
                      ChsCase{4112639, 0xFE, 0x3F, 0xFF}, // end of cylinder 255
                      ChsCase{4112640, 0x00, 0x41, 0x00}, // cylinder 256: bit 8 in bit 6
                      // The last sector CHS can address, and the next, which wraps.
                      ChsCase{16450559, 0xFE, 0xFF, 0xFF}, ChsCase{16450560, 0x00, 0x01, 0x00},
                      ChsCase{1000000, 0x3F, 0x02, 0x3E}, ChsCase{4294967295u, 0x59, 0x04, 0x55}));

struct EntryCase {
    const char* name;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t size;
    std::array<std::uint8_t, 16> entry;
};

class PartitionEntryTable : public ::testing::TestWithParam<EntryCase> {};

TEST_P(PartitionEntryTable, WholeSector) {
    const EntryCase c = GetParam();
    const disk::Sector sector = disk::BuildPartitionSector(c.first, c.last, c.size);
    for (std::size_t i = 0; i < 446; ++i) {
        ASSERT_EQ(sector[i], 0) << "boot code area byte " << i;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(sector[446 + i], c.entry[i]) << "entry byte " << i;
    }
    for (std::size_t i = 462; i < 510; ++i) {
        ASSERT_EQ(sector[i], 0) << "entries 2-4 byte " << i;
    }
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Zones, PartitionEntryTable,
                         ::testing::Values(
                             // The largest FAT16 zone and one sector more.
                             EntryCase{"Fat16Largest",
                                       63,
                                       1046590,
                                       1046528,
                                       {0x80, 0x01, 0x01, 0x00, 0x0E, 0x25, 0x23, 0x41, 63, 0, 0, 0,
                                        0x00, 0xF8, 0x0F, 0x00}},
                             EntryCase{"Fat32Smallest",
                                       63,
                                       1046591,
                                       1046529,
                                       {0x80, 0x01, 0x01, 0x00, 0x0C, 0x25, 0x24, 0x41, 63, 0, 0, 0,
                                        0x01, 0xF8, 0x0F, 0x00}},
                             // A secure zone: CHS from its absolute sectors, the volume still 63
                             // sectors after the zone's own partition sector.
                             EntryCase{"SecureZone",
                                       3087,
                                       1000000,
                                       996914,
                                       {0x80, 0x31, 0x01, 0x00, 0x0E, 0x3F, 0x02, 0x3E, 63, 0, 0, 0,
                                        0x32, 0x36, 0x0F, 0x00}},
                             // A zone ending at the last sector of a 2 TiB disk: the cylinder
                             // wraps, the LBA fields carry the truth.
                             EntryCase{"WholeTwoTiB",
                                       63,
                                       4294967295u,
                                       4294967233u,
                                       {0x80, 0x01, 0x01, 0x00, 0x0C, 0x59, 0x04, 0x55, 63, 0, 0, 0,
                                        0xC1, 0xFF, 0xFF, 0xFF}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartitionType, ByZoneSize) {
    struct {
        std::uint32_t size;
        std::uint8_t type;
    } cases[] = {{1, 0x0E}, {1046528, 0x0E}, {1046529, 0x0C}, {67238910, 0x0C}, {0, 0x0C}};
    for (const auto& c : cases) {
        EXPECT_EQ(disk::partitionType(c.size), c.type) << c.size;
    }
}

} // namespace
