// Formatting a zone's volume through the drive channel into an image file, then checking the
// result byte by byte and with fsck.fat, sfdisk and mtools.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "device/commands.h"
#include "disk/bootsector.h"
#include "disk/fatvolume.h"
#include "disk/zonetables.h"
#include "fatimagetools.h"

namespace {

using fattest::ImageDrive;
using fattest::TempDir;
using testsupport::ImageEvent;

constexpr std::uint32_t kV = 63; // the volume's boot sector on the zone

// One zone, volume at sector 63, `size` sectors.
device::ZoneLayout oneZone(std::uint32_t size) {
    device::ZoneLayout layout{};
    layout.zones[0].firstSector = kV;
    layout.zones[0].lastSector = kV + size - 1;
    layout.sizes[0] = size;
    layout.zoneCount = 1;
    return layout;
}

// Sector runs [first, first + count) as written, adjacent runs joined.
using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Runs writtenRuns(const std::vector<ImageEvent>& events) {
    Runs runs;
    for (const ImageEvent& e : events) {
        if (e.kind != ImageEvent::Write) {
            continue;
        }
        if (!runs.empty() && runs.back().first + runs.back().second == e.lba) {
            runs.back().second += e.count;
        } else {
            runs.emplace_back(e.lba, e.count);
        }
    }
    return runs;
}

std::vector<std::uint8_t> junk(std::uint32_t sectors) {
    return std::vector<std::uint8_t>(std::size_t{sectors} * 512, 0xA5);
}

bool allZero(const std::vector<std::uint8_t>& data, std::size_t from = 0) {
    for (std::size_t i = from; i < data.size(); ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

std::string textAt(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(data.data() + at), n);
}

// A volume by its numbers as they must come out: reserved sectors, sectors per cluster, FAT
// length, and the root directory's length in sectors.
struct VolumeCase {
    const char* name;
    std::uint32_t size;
    bool fat16;
    std::uint32_t reserved;
    std::uint32_t cluster;
    std::uint32_t fatLength;
    std::uint32_t rootSectors;
};

const VolumeCase kVolumes[] = {
    {"Fat16Small", 4200, true, 1, 1, 17, 32},
    {"Fat16Of65536", 65536, true, 1, 1, 255, 32},
    {"Fat16Of65537", 65537, true, 1, 2, 128, 32},
    {"Fat16Largest", 1046528, true, 1, 16, 256, 32},
    {"Fat32Smallest", 1046529, false, 32, 8, 1021, 8},
    {"Fat32Of8GiB", 16777216, false, 32, 8, 16353, 8},
    // Past 16-bit FAT lengths: FAT copy 2 and the root directory lie beyond sector 65536 of
    // the volume.
    {"Fat32Beyond16Bit", 67238910, false, 32, 8, 65536, 8},
    {"Fat32Of40GiB", 83886080, false, 32, 8, 81761, 8},
};

class FormatVolumeTable : public ::testing::TestWithParam<VolumeCase> {
protected:
    TempDir dir;
};

// Every structure lands where it belongs, in writes of at most 128 sectors, with a fresh handle
// between the boot sectors and the FATs; the sectors after the root directory are cleared.
TEST_P(FormatVolumeTable, WritesEveryStructureInPlace) {
    const VolumeCase c = GetParam();
    const std::uint32_t root = kV + c.reserved + 2 * c.fatLength;
    const std::uint32_t rootEnd = root + c.rootSectors + 128;
    ImageDrive disk(dir, std::uint64_t{kV} + c.size);
    // Old data where the root directory, the sectors after it and the next sector lie.
    disk.image->writeSectors(root, junk(c.rootSectors + 129));
    ASSERT_EQ(disk::WriteZoneTables(oneZone(c.size), disk.drive), 0);
    disk.image->clearEvents();

    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
    bool monotonic = true;
    disk::FormatOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        monotonic = monotonic && done > lastDone && (lastTotal == 0 || total == lastTotal);
        lastDone = done;
        lastTotal = total;
    };
    options.labelTime = 0x6000; // 12:00:00
    options.labelDate = 0x5A21; // 2025-01-01
    ASSERT_EQ(disk::FormatVolume(disk.drive, kV, c.size, disk::kPublicLabel, options), 0);

    const std::vector<ImageEvent> events = disk.image->events();
    std::uint64_t written = 0;
    std::size_t writesBeforeOpen = 0;
    bool opened = false;
    for (const ImageEvent& e : events) {
        if (e.kind == ImageEvent::Write) {
            EXPECT_LE(e.count, 128u);
            written += e.count;
            writesBeforeOpen += opened ? 0 : 1;
        }
        opened = opened || e.kind == ImageEvent::Open;
    }
    EXPECT_TRUE(opened) << "the handle is taken again after the boot sector";
    EXPECT_EQ(writesBeforeOpen, c.fat16 ? 1u : 2u);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastDone, written);
    EXPECT_EQ(lastTotal, written);

    const Runs expected =
        c.fat16 ? Runs{{kV, 1 + 2 * c.fatLength + c.rootSectors + 128}}
                : Runs{{kV, 3}, {kV + 6, 3}, {kV + 32, 2 * c.fatLength + c.rootSectors + 128}};
    EXPECT_EQ(writtenRuns(events), expected);

    // Boot sector: jump, label, and the FAT length a driver will use.
    const std::vector<std::uint8_t> boot = disk.image->readSectors(kV, 1);
    EXPECT_EQ(boot[0], 0xEB);
    EXPECT_EQ(boot[1], c.fat16 ? 0x3C : 0x58);
    EXPECT_EQ(boot[2], 0x90);
    EXPECT_EQ(textAt(boot, c.fat16 ? 43 : 71, 11), "CV Public  ");
    if (!c.fat16) {
        std::uint32_t fatLength;
        std::memcpy(&fatLength, &boot[36], 4);
        EXPECT_EQ(fatLength, c.fatLength);
        // Sectors 0-2 and their backup at 6-8 are the same.
        EXPECT_EQ(disk.image->readSectors(kV, 3), disk.image->readSectors(kV + 6, 3));
        const std::vector<std::uint8_t> fsInfo = disk.image->readSectors(kV + 1, 1);
        EXPECT_EQ(textAt(fsInfo, 0, 4), "RRaA");
        EXPECT_EQ(textAt(fsInfo, 484, 4), "rrAa");
        const std::vector<std::uint8_t> third = disk.image->readSectors(kV + 2, 1);
        EXPECT_EQ(third[510], 0x55);
        EXPECT_EQ(third[511], 0xAA);
    }

    // Both FAT copies begin with the first entries; the rest of their first sector is zero.
    const std::vector<std::uint8_t> first =
        c.fat16 ? std::vector<std::uint8_t>{0xF8, 0xFF, 0xFF, 0xFF}
                : std::vector<std::uint8_t>{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        const std::vector<std::uint8_t> fat =
            disk.image->readSectors(kV + c.reserved + copy * c.fatLength, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(fat.begin(), fat.begin() + first.size()), first)
            << "FAT copy " << copy + 1;
        EXPECT_TRUE(allZero(fat, first.size()));
    }

    // Root directory: the volume-label entry, then zeros through the 128 sectors after it; the
    // sector after those keeps its old data.
    const std::vector<std::uint8_t> rootData = disk.image->readSectors(root, c.rootSectors + 128);
    EXPECT_EQ(textAt(rootData, 0, 11), "CV Public  ");
    EXPECT_EQ(rootData[11], 0x08);
    EXPECT_EQ(rootData[22], 0x00);
    EXPECT_EQ(rootData[23], 0x60);
    EXPECT_EQ(rootData[24], 0x21);
    EXPECT_EQ(rootData[25], 0x5A);
    EXPECT_TRUE(allZero(rootData, 32));
    EXPECT_EQ(disk.image->readSectors(rootEnd, 1)[0], 0xA5);
}

// fsck.fat finds nothing wrong, sfdisk reads the partition sector as meant, and mtools reads
// the label and the empty root directory.
TEST_P(FormatVolumeTable, RealToolsAcceptTheVolume) {
    const VolumeCase c = GetParam();
    ImageDrive disk(dir, std::uint64_t{kV} + c.size);
    ASSERT_EQ(disk::WriteZoneTables(oneZone(c.size), disk.drive), 0);
    ASSERT_EQ(disk::FormatVolume(disk.drive, kV, c.size, disk::kPublicLabel), 0);

    const std::string volume = dir.file("volume.img");
    ASSERT_TRUE(testsupport::extractSectors(disk.image->path(), kV, c.size, volume));
    int exitCode = -1;
    const std::vector<std::string> findings = fattest::fsckFindings(volume, &exitCode);
    EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
    EXPECT_EQ(exitCode, 0);

    const fattest::ToolResult dump = fattest::runTool({"sfdisk", "--dump", disk.image->path()});
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const fattest::DumpedPartition entry = fattest::firstDumpedPartition(dump.output);
    EXPECT_TRUE(entry.found) << dump.output;
    EXPECT_EQ(entry.start, 63u);
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.type, c.fat16 ? "e" : "c");
    EXPECT_TRUE(entry.bootable);

    const fattest::ToolResult dir = fattest::runTool(
        {"mdir", "-i", disk.image->path() + "@@32256", "::"}, {"MTOOLS_SKIP_CHECK=1"});
    EXPECT_EQ(dir.exitCode, 0) << dir.output;
    EXPECT_NE(dir.output.find("Volume in drive : is CV Public"), std::string::npos) << dir.output;
    EXPECT_NE(dir.output.find("No files"), std::string::npos) << dir.output;
}

INSTANTIATE_TEST_SUITE_P(Zones, FormatVolumeTable, ::testing::ValuesIn(kVolumes),
                         [](const auto& info) { return std::string(info.param.name); });

// Files copied onto a fresh volume come back unchanged and leave it clean.
TEST(FormatVolume, FilesCopiedOnAndOffWithMtools) {
    for (const std::uint32_t size : {65537u, 67238910u}) {
        SCOPED_TRACE(size);
        TempDir dir;
        ImageDrive disk(dir, std::uint64_t{kV} + size);
        ASSERT_EQ(disk::WriteZoneTables(oneZone(size), disk.drive), 0);
        ASSERT_EQ(disk::FormatVolume(disk.drive, kV, size, disk::kSecureLabel), 0);

        const std::string source = dir.file("source.bin");
        std::string content;
        for (int i = 0; i < 300000; ++i) {
            content.push_back(static_cast<char>(i * 7 + i / 256));
        }
        std::ofstream(source, std::ios::binary) << content;
        const std::string target = disk.image->path() + "@@32256";
        const std::vector<std::string> env = {"MTOOLS_SKIP_CHECK=1"};
        ASSERT_EQ(fattest::runTool({"mmd", "-i", target, "::/Folder"}, env).exitCode, 0);
        const fattest::ToolResult copy =
            fattest::runTool({"mcopy", "-i", target, source, "::/Folder/Long File Name.bin"}, env);
        ASSERT_EQ(copy.exitCode, 0) << copy.output;
        const std::string back = dir.file("back.bin");
        ASSERT_EQ(
            fattest::runTool({"mcopy", "-i", target, "::/Folder/Long File Name.bin", back}, env)
                .exitCode,
            0);
        std::ifstream in(back, std::ios::binary);
        const std::string returned((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_EQ(returned, content);

        const std::string volume = dir.file("volume.img");
        ASSERT_TRUE(testsupport::extractSectors(disk.image->path(), kV, size, volume));
        int exitCode = -1;
        const std::vector<std::string> findings = fattest::fsckFindings(volume, &exitCode);
        EXPECT_TRUE(findings.empty()) << ::testing::PrintToString(findings);
        EXPECT_EQ(exitCode, 0);
    }
}

// Without a label the boot sector keeps its placeholder and the root directory stays empty.
TEST(FormatVolume, EmptyLabelKeepsPlaceholder) {
    struct {
        std::uint32_t size;
        std::size_t labelAt;
        const char* placeholder;
        std::uint32_t root;
    } cases[] = {{65536, 43, "NO NAME    ", kV + 1 + 2 * 255},
                 {1046529, 71, "No Name    ", kV + 32 + 2 * 1021}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        ImageDrive disk(dir, std::uint64_t{kV} + c.size);
        ASSERT_EQ(disk::WriteZoneTables(oneZone(c.size), disk.drive), 0);
        ASSERT_EQ(disk::FormatVolume(disk.drive, kV, c.size, ""), 0);
        EXPECT_EQ(textAt(disk.image->readSectors(kV, 1), c.labelAt, 11), c.placeholder);
        EXPECT_TRUE(allZero(disk.image->readSectors(c.root, 1)));
    }
}

// A write that fails ends the format with its result; nothing is written after it.
TEST(FormatVolume, FirstFailingWriteEndsTheFormat) {
    struct {
        const char* where;
        std::uint32_t size;
        std::uint32_t failAt;
    } cases[] = {
        {"boot sector", 65536, kV},
        {"FAT32 backup", 1046529, kV + 6},
        {"second FAT", 1046529, kV + 32 + 1021 + 200},
        {"root directory", 65536, kV + 1 + 2 * 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        ImageDrive disk(dir, std::uint64_t{kV} + c.size);
        ASSERT_EQ(disk::WriteZoneTables(oneZone(c.size), disk.drive), 0);
        disk.image->failWritesAt(c.failAt);
        disk.image->clearEvents();
        EXPECT_EQ(disk::FormatVolume(disk.drive, kV, c.size, disk::kPublicLabel), -1);
        const std::vector<ImageEvent> events = disk.image->events();
        ASSERT_FALSE(events.empty());
        const ImageEvent last = events.back();
        EXPECT_EQ(last.kind, ImageEvent::Write);
        EXPECT_LE(last.lba, c.failAt);
        EXPECT_GT(last.lba + last.count, c.failAt);
    }
}

// Bad input is refused before anything is written.
TEST(FormatVolume, RefusesWithoutWriting) {
    struct {
        const char* what;
        std::uint32_t size;
        std::string label;
        bool tablesWritten;
    } cases[] = {
        {"label with a forbidden character", 65536, "CV:Public", true},
        {"label longer than 11", 65536, "CV Public Zone", true},
        {"label starting with a blank", 65536, " CV", true},
        {"label with a control character", 65536, std::string("CV\x01"), true},
        {"boot sector not laid out", 65536, "CV Public  ", false},
        {"volume too small", 20, "CV Public  ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ImageDrive disk(dir, std::uint64_t{kV} + 1046529);
        if (c.tablesWritten) {
            ASSERT_EQ(disk::WriteZoneTables(oneZone(c.size), disk.drive), 0);
        }
        disk.image->clearEvents();
        EXPECT_EQ(disk::FormatVolume(disk.drive, kV, c.size, c.label), -1);
        for (const ImageEvent& e : disk.image->events()) {
            EXPECT_NE(e.kind, ImageEvent::Write);
        }
    }
}

// The boot sector read back must be the one laid out for this size; formatting by one laid out
// for another size would give a FAT that does not match the volume.
TEST(FormatVolume, RefusesBootSectorOfAnotherSize) {
    struct {
        std::uint32_t laidOut;
        std::uint32_t formatted;
    } cases[] = {{16777216, 1200000}, {1200000, 16777216}, {65536, 65537}, {1046528, 1046529}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.laidOut);
        TempDir dir;
        ImageDrive disk(dir, std::uint64_t{kV} + 16777216);
        ASSERT_EQ(disk::WriteZoneTables(oneZone(c.laidOut), disk.drive), 0);
        disk.image->clearEvents();
        EXPECT_EQ(disk::FormatVolume(disk.drive, kV, c.formatted, disk::kPublicLabel), -1);
        for (const ImageEvent& e : disk.image->events()) {
            EXPECT_NE(e.kind, ImageEvent::Write);
        }
    }
}

TEST(VolumeLabel, Validity) {
    struct {
        std::string label;
        bool valid;
    } cases[] = {{"CV Public  ", true}, {"CV Secure  ", true},   {"", true},      {"A", true},
                 {"A-B_C~1!#$", true},  {"CV Public 12", false}, {" A", false},   {"A.B", false},
                 {"A*", false},         {"A\x7F", false},        {"A\xE5", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(disk::validVolumeLabel(c.label), c.valid) << c.label;
    }
}

} // namespace
