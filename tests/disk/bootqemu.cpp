// Boots zones made bootable by our boot code in QEMU: BIOS -> master boot record loader ->
// volume boot code -> a stand-in KERNEL.SYS (tests/kernel/kernel.asm) that is larger than
// 64 KiB and stored in clusters that are not contiguous. The stand-in reports over the serial
// port how it was started and a checksum of itself as it lies in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/bootcode.h"
#include "disk/fatgeometry.h"
#include "disk/partitionsector.h"
#include "disk/sector.h"
#include "support/qemurunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BootDevice;
using testsupport::runChild;

constexpr std::uint32_t kVolume = 63; // the zone's volume starts here

std::string sourceDir() {
    const char* dir = std::getenv("ZENTRIK_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

disk::Sector readSector(const fs::path& image, std::uint32_t sector) {
    disk::Sector data{};
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(sector) * 512);
    in.read(reinterpret_cast<char*>(data.data()), data.size());
    return data;
}

void writeSector(const fs::path& image, std::uint32_t sector, const disk::Sector& data) {
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(sector) * 512);
    out.write(reinterpret_cast<const char*>(data.data()), data.size());
}

// The checksum the stand-in kernel reports: h = rotate-left(h, 5) + byte over the file.
std::uint32_t kernelChecksum(const std::vector<std::uint8_t>& file) {
    std::uint32_t h = 0;
    for (const std::uint8_t byte : file) {
        h = ((h << 5) | (h >> 27)) + byte;
    }
    return h;
}

std::vector<std::uint8_t> parseHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The clusters of the root directory file "KERNEL  SYS", read from the image as a FAT driver
// would (sector by sector: the FAT32 image is a sparse 512 MB file). Empty when it is not there.
std::vector<std::uint32_t> kernelClusters(const fs::path& image) {
    const disk::Sector boot = readSector(image, kVolume);
    const std::uint32_t perCluster = boot[13];
    const std::uint32_t reserved = disk::getLe16(boot.data() + 14);
    const std::uint32_t fats = boot[16];
    const std::uint32_t rootEntries = disk::getLe16(boot.data() + 17);
    const bool fat32 = disk::getLe16(boot.data() + 22) == 0;
    const std::uint32_t fatLength =
        fat32 ? disk::getLe32(boot.data() + 36) : disk::getLe16(boot.data() + 22);
    const std::uint32_t rootStart = reserved + fats * fatLength;
    const std::uint32_t dataStart = rootStart + rootEntries * 32 / 512;
    const std::uint32_t rootFirst =
        fat32 ? dataStart + (disk::getLe32(boot.data() + 44) - 2) * perCluster : rootStart;
    const std::uint32_t rootSectors = fat32 ? perCluster : rootEntries * 32 / 512;
    auto fatEntry = [&](std::uint32_t cluster) -> std::uint32_t {
        const std::uint32_t offset = cluster * (fat32 ? 4 : 2);
        const disk::Sector sector = readSector(image, kVolume + reserved + offset / 512);
        return fat32 ? disk::getLe32(sector.data() + offset % 512) & 0x0FFFFFFF
                     : disk::getLe16(sector.data() + offset % 512);
    };

    std::vector<std::uint32_t> chain;
    for (std::uint32_t s = 0; s < rootSectors; ++s) {
        const disk::Sector root = readSector(image, kVolume + rootFirst + s);
        for (std::size_t i = 0; i < 512; i += 32) {
            const std::uint8_t* entry = root.data() + i;
            if (std::string(reinterpret_cast<const char*>(entry), 11) != "KERNEL  SYS") {
                continue;
            }
            std::uint32_t cluster = disk::getLe16(entry + 26) |
                                    (fat32 ? std::uint32_t{disk::getLe16(entry + 20)} << 16 : 0);
            const std::uint32_t end = fat32 ? 0x0FFFFFF8 : 0xFFF8;
            while (cluster >= 2 && cluster < end && chain.size() < 100000) {
                chain.push_back(cluster);
                cluster = fatEntry(cluster);
            }
        }
    }
    return chain;
}

std::size_t contiguousRuns(const std::vector<std::uint32_t>& chain) {
    std::size_t runs = chain.empty() ? 0 : 1;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        runs += chain[i] != chain[i - 1] + 1 ? 1 : 0;
    }
    return runs;
}

// A zone to boot: its disk, how its volume is formatted and what the boot must show.
struct BootCase {
    const char* name;
    BootDevice device;
    std::uint32_t diskSectors;
    std::uint32_t volumeSectors;
    std::vector<std::string> mkfsOptions; // the volume, as our formatter lays it out
    bool floppyPartitionEntry;            // CHS of the entry for a 2-head, 36-sector floppy
    disk::FatType type;
    const char* banner;   // what the volume boot code prints
    const char* drive;    // the BIOS drive the kernel must get in DL and BL
    const char* lbaOffer; // whether the BIOS offers the disk extensions for that drive
};

class BootInQemu : public ::testing::TestWithParam<BootCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrik-boot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("MTOOLS_SKIP_CHECK", "1", 1); // mtools wants whole tracks; our zones need not
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void run(const std::vector<std::string>& argv) {
        const auto result = runChild(argv, 120);
        ASSERT_TRUE(result.started) << argv[0] << " could not be run";
        ASSERT_FALSE(result.timedOut) << argv[0];
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
    }

    fs::path dir_;
};

// Formats the zone with mkfs.fat, stores the kernel fragmented and writes our boot code.
TEST_P(BootInQemu, StartsAFragmentedKernelLargerThan64KiB) {
    const BootCase& c = GetParam();
    const fs::path kernel = dir_ / "KERNEL.SYS";
    ASSERT_NO_FATAL_FAILURE(run(
        {"nasm", "-f", "bin", "-o", kernel.string(), sourceDir() + "/tests/kernel/kernel.asm"}));
    const std::vector<std::uint8_t> kernelFile = readFile(kernel);
    ASSERT_GT(kernelFile.size(), 65536u);

    const fs::path image = dir_ / "disk.img";
    std::ofstream{image};
    fs::resize_file(image, std::uintmax_t{c.diskSectors} * 512);

    // Partition sector: the zone layout's own, or a floppy's CHS for the same entry.
    disk::Sector partition =
        disk::BuildPartitionSector(kVolume, kVolume + c.volumeSectors - 1, c.volumeSectors);
    if (c.floppyPartitionEntry) {
        partition[446 + 1] = 1;  // head of sector 63 with 36 sectors a track, 2 heads
        partition[446 + 2] = 28; // its sector (63 mod 36 + 1), cylinder 0
        partition[446 + 3] = 0;
        partition[446 + 4] = disk::kPartitionFat16Lba;
    }
    writeSector(image, 0, partition);

    std::vector<std::string> mkfs = {"mkfs.fat", "--offset", "63", "-h",      "63",
                                     "-S",       "512",      "-i", "0000FFFF"};
    mkfs.insert(mkfs.end(), c.mkfsOptions.begin(), c.mkfsOptions.end());
    mkfs.insert(mkfs.end(), {image.string(), std::to_string(c.volumeSectors / 2)});
    ASSERT_NO_FATAL_FAILURE(run(mkfs));

    // Fill, punch holes and copy the kernel, so that its clusters lie in three places.
    const std::string volume = image.string() + "@@" + std::to_string(kVolume * 512);
    for (const char* filler : {"FILL1.BIN", "FILL2.BIN", "FILL3.BIN", "FILL4.BIN"}) {
        const fs::path path = dir_ / filler;
        std::ofstream(path, std::ios::binary) << std::string(20000, 'f');
        ASSERT_NO_FATAL_FAILURE(
            run({"mcopy", "-i", volume, path.string(), std::string("::") + filler}));
    }
    ASSERT_NO_FATAL_FAILURE(run({"mdel", "-i", volume, "::FILL1.BIN", "::FILL3.BIN"}));
    if (c.type == disk::FatType::Fat32) {
        disk::Sector fsInfo = readSector(image, kVolume + 1); // forget the next-free hint, so
        disk::putLe32(fsInfo.data() + 492, 0xFFFFFFFF);       // the holes are used first
        writeSector(image, kVolume + 1, fsInfo);
    }
    ASSERT_NO_FATAL_FAILURE(run({"mcopy", "-i", volume, kernel.string(), "::KERNEL.SYS"}));
    const auto chain = kernelClusters(image);
    ASSERT_FALSE(chain.empty());
    ASSERT_GE(contiguousRuns(chain), 3u) << "the kernel was not stored fragmented";

    // Our boot code over the loader area and the volume boot sector.
    disk::Sector sector0 = readSector(image, 0);
    disk::putMasterBootLoader(sector0);
    writeSector(image, 0, sector0);
    disk::Sector boot = readSector(image, kVolume);
    disk::putVolumeBootCode(boot, c.type);
    writeSector(image, kVolume, boot);

    const auto bootRun = testsupport::bootImage(image.string(), c.device);
    ASSERT_FALSE(bootRun.qemu.timedOut) << "no kernel report; serial: " << bootRun.serial;
    ASSERT_EQ(bootRun.qemu.exitCode, testsupport::kGuestExitStatus)
        << bootRun.qemu.output << bootRun.serial;
    const auto& r = bootRun.reports;

    EXPECT_EQ(r.at("CS"), "0060");
    EXPECT_EQ(r.at("IP"), "0000");
    EXPECT_EQ(r.at("DL"), c.drive);
    EXPECT_EQ(r.at("BL"), c.drive);
    EXPECT_EQ(r.at("SS"), "1FE0");
    EXPECT_EQ(r.at("BP"), "7C00");
    EXPECT_EQ(r.at("EXT"), c.lbaOffer);
    char expectedSum[9];
    std::snprintf(expectedSum, sizeof expectedSum, "%08X", kernelChecksum(kernelFile));
    EXPECT_EQ(r.at("SUM"), expectedSum) << "the kernel in memory differs from KERNEL.SYS";
    EXPECT_NE(r.at("SCREEN").find(c.banner), std::string::npos) << r.at("SCREEN");

    // SS:BP holds the boot sector with its parameter block; only an FFh drive number is
    // replaced by the drive the BIOS booted from.
    const std::vector<std::uint8_t> copy = parseHex(r.at("BOOT"));
    ASSERT_EQ(copy.size(), 512u);
    const std::size_t driveOffset = c.type == disk::FatType::Fat16 ? 36 : 64;
    disk::Sector expected = boot;
    if (expected[driveOffset] == 0xFF) {
        expected[driveOffset] = static_cast<std::uint8_t>(std::stoul(c.drive, nullptr, 16));
    }
    const std::size_t blockEnd = disk::volumeBootCodeOffset(c.type);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + blockEnd, copy.begin()));
    EXPECT_EQ(copy[510], 0x55);
    EXPECT_EQ(copy[511], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, BootInQemu,
    ::testing::Values(
        // A FAT16 zone as the layout makes it (1 sector a cluster, drive number FFh); the BIOS
        // offers the disk extensions for the hard disk, so both boot stages read by LBA.
        BootCase{"Fat16HardDisk",
                 BootDevice::HardDisk,
                 63 + 60000,
                 60000,
                 {"-F", "16", "-s", "1", "-g", "255/63", "-D", "0xFF"},
                 false,
                 disk::FatType::Fat16,
                 "FreeDOS",
                 "80",
                 "01"},
        // A FAT32 zone above 511 MB (8 sectors a cluster, 32 reserved sectors); sparse image.
        BootCase{"Fat32HardDisk",
                 BootDevice::HardDisk,
                 63 + 1048576,
                 1048576,
                 {"-F", "32", "-s", "8", "-R", "32", "-g", "255/63"},
                 false,
                 disk::FatType::Fat32,
                 "Loading FreeDOS ",
                 "80",
                 "01"},
        // A 2.88 MB floppy: the BIOS offers no disk extensions for it, so the loader and the
        // volume boot code both read by cylinder, head and sector.
        BootCase{"Fat16FloppyChs",
                 BootDevice::Floppy,
                 5760,
                 5696,
                 {"-F", "16", "-s", "1", "-g", "2/36", "-D", "0xFF"},
                 true,
                 disk::FatType::Fat16,
                 "FreeDOS",
                 "00",
                 "00"}),
    [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

} // namespace
