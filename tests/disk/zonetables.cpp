// Zone tables on a whole disk: partition sectors and boot sectors of both zones, the clearing of
// zone starts, a complete two-zone layout checked with real tools, and Format current zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/commands.h"
#include "disk/fatvolume.h"
#include "disk/zonetables.h"
#include "fatimagetools.h"

namespace {

using fattest::ImageDrive;
using fattest::TempDir;
using testsupport::ImageEvent;

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &d[at], 4);
    return v;
}

std::vector<std::uint8_t> junk(std::uint32_t sectors) {
    return std::vector<std::uint8_t>(std::size_t{sectors} * 512, 0xA5);
}

bool allZero(const std::vector<std::uint8_t>& d) {
    for (const std::uint8_t b : d) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

bool noWrites(const std::vector<ImageEvent>& events) {
    for (const ImageEvent& e : events) {
        if (e.kind == ImageEvent::Write) {
            return false;
        }
    }
    return true;
}

// Zone 1 from sector 63 to `last1`; with `size2` > 0 or `twoZones`, zone 2 from last1 + 64 on.
device::ZoneLayout layoutOf(std::uint32_t last1, bool twoZones, std::uint32_t size2) {
    device::ZoneLayout layout{};
    layout.zones[0].firstSector = 63;
    layout.zones[0].lastSector = last1;
    layout.sizes[0] = last1 - 62;
    layout.zoneCount = 1;
    if (twoZones) {
        layout.zones[1].firstSector = last1 + 64;
        layout.zones[1].lastSector = last1 + 64 + size2 - 1;
        layout.sizes[1] = size2;
        layout.zoneCount = 2;
        layout.secureFlag = 1;
    }
    return layout;
}

std::uint64_t diskSectors(const device::ZoneLayout& l) {
    return std::uint64_t{l.zones[l.zoneCount - 1].lastSector} + 1;
}

struct TwoZoneCase {
    const char* name;
    std::uint32_t last1; // zone 1 ends on a 1008-sector cylinder
    std::uint32_t size2;
};

class TwoZoneTable : public ::testing::TestWithParam<TwoZoneCase> {
protected:
    TempDir dir;
};

// The partition sector of each zone sits at the zone's sector 0 (zone 2's directly after zone
// 1's last sector) and each boot sector 63 sectors later.
TEST_P(TwoZoneTable, TablesInPlace) {
    const TwoZoneCase c = GetParam();
    const device::ZoneLayout layout = layoutOf(c.last1, true, c.size2);
    ImageDrive disk(dir, diskSectors(layout));
    ASSERT_EQ(disk::WriteZoneTables(layout, disk.drive), 0);

    const std::vector<ImageEvent> events = disk.image->events();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const ImageEvent& e : events) {
        if (e.kind == ImageEvent::Write) {
            writes.emplace_back(e.lba, e.count);
        }
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0, 1}, {63, 1}, {c.last1 + 1, 1}, {c.last1 + 64, 1}};
    EXPECT_EQ(writes, expected);

    const std::uint32_t sizes[2] = {c.last1 - 62, c.size2};
    const std::uint32_t partitions[2] = {0, c.last1 + 1};
    for (int zone = 0; zone < 2; ++zone) {
        SCOPED_TRACE(zone + 1);
        const std::vector<std::uint8_t> p = disk.image->readSectors(partitions[zone], 1);
        EXPECT_EQ(p[446], 0x80);
        EXPECT_EQ(p[450], sizes[zone] <= 1046528 ? 0x0E : 0x0C);
        EXPECT_EQ(le32(p, 454), 63u);
        EXPECT_EQ(le32(p, 458), sizes[zone]);
        EXPECT_EQ(p[510], 0x55);
        const std::vector<std::uint8_t> boot = disk.image->readSectors(partitions[zone] + 63, 1);
        EXPECT_EQ(le32(boot, 32), sizes[zone]);
        EXPECT_EQ(boot[510], 0x55);
        EXPECT_EQ(boot[511], 0xAA);
    }
}

// The whole layout sequence for two zones, then real tools on the disk as the host sees it
// before logging in (zone 1 from sector 0) and after (zone 2 from its partition sector on).
TEST_P(TwoZoneTable, LaidOutAndFormattedZonesCheckClean) {
    const TwoZoneCase c = GetParam();
    const device::ZoneLayout layout = layoutOf(c.last1, true, c.size2);
    ImageDrive disk(dir, diskSectors(layout));
    // An old layout's data all over the zone starts.
    disk.image->writeSectors(0, junk(8192));
    disk.image->writeSectors(c.last1 + 1, junk(8192));
    ASSERT_EQ(disk::ClearZoneStarts(layout, disk.drive), 0);
    ASSERT_EQ(disk::WriteZoneTables(layout, disk.drive), 0);
    ASSERT_EQ(disk::FormatVolume(disk.drive, 63, layout.sizes[0], disk::kPublicLabel), 0);
    ASSERT_EQ(
        disk::FormatVolume(disk.drive, layout.zones[1].firstSector, c.size2, disk::kSecureLabel),
        0);

    struct Zone {
        const char* label;
        std::uint32_t start;
        std::uint32_t sectors;
    } zones[] = {{"CV Public", 0, c.last1 + 1}, {"CV Secure", c.last1 + 1, c.size2 + 63}};
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.label);
        const std::string shown = dir.file(std::string(z.label) + ".img");
        ASSERT_TRUE(testsupport::extractSectors(disk.image->path(), z.start, z.sectors, shown));
        const fattest::ToolResult dump = fattest::runTool({"sfdisk", "--dump", shown});
        ASSERT_EQ(dump.exitCode, 0) << dump.output;
        const fattest::DumpedPartition entry = fattest::firstDumpedPartition(dump.output);
        EXPECT_TRUE(entry.found) << dump.output;
        EXPECT_EQ(entry.start, 63u);
        EXPECT_EQ(entry.size, z.sectors - 63);
        EXPECT_EQ(entry.type, z.sectors - 63 <= 1046528 ? "e" : "c");
        EXPECT_TRUE(entry.bootable);

        const fattest::ToolResult listing =
            fattest::runTool({"mdir", "-i", shown + "@@32256", "::"}, {"MTOOLS_SKIP_CHECK=1"});
        EXPECT_NE(listing.output.find(std::string("Volume in drive : is ") + z.label),
                  std::string::npos)
            << listing.output;

        const std::string volume = dir.file("volume.img");
        ASSERT_TRUE(testsupport::extractSectors(shown, 63, z.sectors - 63, volume));
        int exitCode = -1;
        const std::vector<std::string> findings = fattest::fsckFindings(volume, &exitCode);
        EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
        EXPECT_EQ(exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TwoZoneTable,
                         ::testing::Values(
                             // 600 MB public zone (FAT32), small secure zone (FAT16).
                             TwoZoneCase{"Fat32ThenFat16", 1229759, 300000},
                             // 200 MB public zone (FAT16), larger secure zone (FAT32).
                             TwoZoneCase{"Fat16ThenFat32", 410255, 2000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second zone without sectors gets an all-zero partition sector and no boot sector, which
// would lie past the end of the disk.
TEST(WriteZoneTables, EmptySecondZone) {
    TempDir dir;
    const device::ZoneLayout layout = layoutOf(1229759, true, 0);
    ImageDrive disk(dir, std::uint64_t{1229759} + 64);
    disk.image->writeSectors(1229760, junk(63));
    ASSERT_EQ(disk::WriteZoneTables(layout, disk.drive), 0);
    EXPECT_TRUE(allZero(disk.image->readSectors(1229760, 1)));
    for (const ImageEvent& e : disk.image->events()) {
        EXPECT_LT(e.lba, 1229823u);
    }
}

// The first failing write ends the procedure with its result.
TEST(WriteZoneTables, StopsAtFirstFailingWrite) {
    struct {
        std::uint32_t failAt;
        std::size_t writesSeen; // including the retry of the failing one
    } cases[] = {{0, 2}, {63, 3}, {410256, 4}, {410319, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        TempDir dir;
        const device::ZoneLayout layout = layoutOf(410255, true, 2000000);
        ImageDrive disk(dir, diskSectors(layout));
        disk.image->failWritesAt(c.failAt);
        EXPECT_EQ(disk::WriteZoneTables(layout, disk.drive), -1);
        std::size_t writes = 0;
        for (const ImageEvent& e : disk.image->events()) {
            writes += e.kind == ImageEvent::Write ? 1 : 0;
        }
        EXPECT_EQ(writes, c.writesSeen);
        EXPECT_EQ(disk.image->events().back().lba, c.failAt);
    }
}

// Layouts that would put sectors over the other zone are refused before anything is written.
TEST(ZoneTables, RefuseMisplacedLayouts) {
    struct {
        const char* what;
        device::ZoneLayout layout;
    } cases[] = {
        {"no zone", layoutOf(410255, false, 0)},
        {"three zones", layoutOf(410255, true, 1000)},
        {"zone 1 not at 63", layoutOf(410255, false, 0)},
        {"zone 2 not after zone 1", layoutOf(410255, true, 1000)},
        {"zone 1 ends before it starts", layoutOf(410255, false, 0)},
    };
    cases[0].layout.zoneCount = 0;
    cases[1].layout.zoneCount = 3;
    cases[2].layout.zones[0].firstSector = 64;
    cases[3].layout.zones[1].firstSector = 410255 + 63;
    cases[4].layout.zones[0].lastSector = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ImageDrive disk(dir, 420000);
        EXPECT_EQ(disk::WriteZoneTables(c.layout, disk.drive), -1);
        EXPECT_EQ(disk::ClearZoneStarts(c.layout, disk.drive), -1);
        EXPECT_TRUE(noWrites(disk.image->events()));
    }
}

struct ClearCase {
    const char* name;
    device::ZoneLayout layout;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // first sector, count
};

class ClearZoneStartsTable : public ::testing::TestWithParam<ClearCase> {};

// Exactly the partition sector, gap, reserved sectors and both FATs of each zone are zeroed, in
// writes of at most 128 sectors; the sector after stays as it was.
TEST_P(ClearZoneStartsTable, ClearsExactlyTheZoneStarts) {
    const ClearCase c = GetParam();
    TempDir dir;
    ImageDrive disk(dir, diskSectors(c.layout));
    for (const auto& [first, count] : c.runs) {
        disk.image->writeSectors(first, junk(2));
        disk.image->writeSectors(first + count - 2, junk(3));
    }
    disk.image->clearEvents();
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
    ASSERT_EQ(disk::ClearZoneStarts(c.layout, disk.drive,
                                    [&](std::uint64_t done, std::uint64_t total) {
                                        EXPECT_GT(done, lastDone);
                                        lastDone = done;
                                        lastTotal = total;
                                    }),
              0);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::uint64_t written = 0;
    for (const ImageEvent& e : disk.image->events()) {
        if (e.kind != ImageEvent::Write) {
            continue;
        }
        EXPECT_LE(e.count, 128u);
        written += e.count;
        if (!runs.empty() && runs.back().first + runs.back().second == e.lba) {
            runs.back().second += e.count;
        } else {
            runs.emplace_back(e.lba, e.count);
        }
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(lastDone, written);
    EXPECT_EQ(lastTotal, written);
    for (const auto& [first, count] : c.runs) {
        EXPECT_TRUE(allZero(disk.image->readSectors(first, 2)));
        EXPECT_TRUE(allZero(disk.image->readSectors(first + count - 2, 2)));
        EXPECT_EQ(disk.image->readSectors(first + count, 1)[0], 0xA5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ClearZoneStartsTable,
    ::testing::Values(
        ClearCase{"Fat16Of65536", layoutOf(65536 + 62, false, 0), {{0, 605}}},
        // 8 GiB FAT32: FAT length 16353 at 8 sectors per cluster.
        ClearCase{"Fat32Of8GiB", layoutOf(16777216 + 62, false, 0), {{0, 32801}}},
        // 40 GiB: more sectors than a 16-bit count holds.
        ClearCase{"Fat32Of40GiB", layoutOf(83886080 + 62, false, 0), {{0, 163617}}},
        ClearCase{"TwoZones", layoutOf(1229759, true, 300000), {{0, 2493}, {1229760, 389}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Formats what the drive shows as one volume from sector 63 to the zone's last sector.
TEST(FormatCurrentZone, OneVolumeOverTheZoneShown) {
    struct {
        std::uint32_t sectors; // what the drive shows
        std::string_view label;
        const char* shown;
    } cases[] = {{2000063, disk::kPublicLabel, "CV Public"},
                 {300063, disk::kSecureLabel, "CV Secure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        TempDir dir;
        ImageDrive disk(dir, c.sectors);
        ASSERT_EQ(disk::FormatCurrentZone(disk.drive, c.label), 0);
        const std::vector<std::uint8_t> p = disk.image->readSectors(0, 1);
        EXPECT_EQ(le32(p, 454), 63u);
        EXPECT_EQ(le32(p, 458), c.sectors - 63);
        const std::string volume = dir.file("volume.img");
        ASSERT_TRUE(testsupport::extractSectors(disk.image->path(), 63, c.sectors - 63, volume));
        int exitCode = -1;
        EXPECT_TRUE(fattest::fsckFindings(volume, &exitCode).empty());
        EXPECT_EQ(exitCode, 0);
        const fattest::ToolResult label = fattest::runTool({"fatlabel", volume});
        EXPECT_EQ(label.output, std::string(c.shown) + "\n");
    }
}

TEST(FormatCurrentZone, RefusesBeforeWritingTables) {
    struct {
        const char* what;
        std::uint32_t sectors;
        std::string_view label;
    } cases[] = {{"zone too small for a volume", 63 + 20, disk::kPublicLabel},
                 {"zone of the partition sector and gap only", 63, disk::kPublicLabel},
                 {"label a volume cannot carry", 300063, "CV/Public"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ImageDrive disk(dir, c.sectors);
        EXPECT_EQ(disk::FormatCurrentZone(disk.drive, c.label), -1);
        EXPECT_TRUE(noWrites(disk.image->events()));
    }
}

} // namespace
