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
#include <ostream>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/drivecontext.h"
#include "device/transport.h"
#include "disk/bootable.h"
#include "disk/bootcode.h"
#include "disk/fatgeometry.h"
#include "disk/fatvolume.h"
#include "disk/partitionsector.h"
#include "disk/sector.h"
#include "disk/zonetables.h"
#include "platform/devicebindings.h"
#include "support/fatimage.h"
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

enum class Formatter {
    MkfsFat,  // mkfs.fat, with the options of the zone
    OurWriter // the program's own zone tables and volume format, through the drive channel
};

// A zone to boot: its disk and how its volume is formatted.
struct ZoneSpec {
    Formatter formatter;
    BootDevice device;
    std::uint32_t diskSectors;
    std::uint32_t volumeSectors;
    std::vector<std::string> mkfsOptions; // the volume, as our formatter lays it out
    bool floppyPartitionEntry;            // CHS of the entry for a 2-head, 36-sector floppy
    disk::FatType type;
};

// A FAT16 zone as the layout makes it (1 sector a cluster, drive number FFh).
const ZoneSpec kFat16Zone{Formatter::MkfsFat,
                          BootDevice::HardDisk,
                          63 + 60000,
                          60000,
                          {"-F", "16", "-s", "1", "-g", "255/63", "-D", "0xFF"},
                          false,
                          disk::FatType::Fat16};
// A FAT32 zone above 511 MB (8 sectors a cluster, 32 reserved sectors); a sparse image.
const ZoneSpec kFat32Zone{Formatter::MkfsFat,
                          BootDevice::HardDisk,
                          63 + 1048576,
                          1048576,
                          {"-F", "32", "-s", "8", "-R", "32", "-g", "255/63"},
                          false,
                          disk::FatType::Fat32};
// A 2.88 MB floppy laid out as a zone.
const ZoneSpec kFloppyZone{Formatter::MkfsFat,
                           BootDevice::Floppy,
                           5760,
                           5696,
                           {"-F", "16", "-s", "1", "-g", "2/36", "-D", "0xFF"},
                           true,
                           disk::FatType::Fat16};

// The same zone sizes formatted by the program itself.
const ZoneSpec kOwnFat16Zone{
    Formatter::OurWriter, BootDevice::HardDisk, 63 + 60000, 60000, {}, false, disk::FatType::Fat16};
const ZoneSpec kOwnFat32Zone{
    Formatter::OurWriter, BootDevice::HardDisk, 63 + 1048576, 1048576, {}, false,
    disk::FatType::Fat32};

constexpr char kDriveLetter = 'K';

class BootFixture {
protected:
    void makeDir() {
        char pattern[] = "/tmp/zentrik-boot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        image_ = dir_ / "disk.img";
        setenv("MTOOLS_SKIP_CHECK", "1", 1); // mtools wants whole tracks; our zones need not
    }
    void removeDir() {
        closeDrive();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void run(const std::vector<std::string>& argv) {
        const auto result = runChild(argv, 120);
        ASSERT_TRUE(result.started) << argv[0] << " could not be run";
        ASSERT_FALSE(result.timedOut) << argv[0];
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
    }

    // Formats the zone, stores the stand-in kernel (unless `withKernel` is false) in three
    // separate runs of clusters, and makes the zone bootable through the drive channel.
    void prepare(const ZoneSpec& zone, bool withKernel = true) {
        const fs::path kernel = dir_ / "KERNEL.SYS";
        ASSERT_NO_FATAL_FAILURE(run({"nasm", "-f", "bin", "-o", kernel.string(),
                                     sourceDir() + "/tests/kernel/kernel.asm"}));
        kernelFile_ = readFile(kernel);
        ASSERT_GT(kernelFile_.size(), 65536u);

        std::ofstream{image_};
        fs::resize_file(image_, std::uintmax_t{zone.diskSectors} * 512);
        ASSERT_NO_FATAL_FAILURE(openDrive());

        if (zone.formatter == Formatter::OurWriter) {
            device::ZoneLayout layout{};
            layout.zones[0].firstSector = kVolume;
            layout.zones[0].lastSector = zone.diskSectors - 1;
            layout.sizes[0] = zone.volumeSectors;
            layout.zoneCount = 1;
            ASSERT_EQ(disk::WriteZoneTables(layout, drive_), device::kOk);
            ASSERT_EQ(disk::FormatVolume(drive_, kVolume, zone.volumeSectors, "CV Public  "),
                      device::kOk);
        } else {
            // Partition sector: the zone layout's own, or a floppy's CHS for the same entry.
            disk::Sector partition = disk::BuildPartitionSector(
                kVolume, kVolume + zone.volumeSectors - 1, zone.volumeSectors);
            if (zone.floppyPartitionEntry) {
                partition[446 + 1] = 1;  // head of sector 63 with 36 sectors a track, 2 heads
                partition[446 + 2] = 28; // its sector (63 mod 36 + 1), cylinder 0
                partition[446 + 3] = 0;
                partition[446 + 4] = disk::kPartitionFat16Lba;
            }
            writeSector(image_, 0, partition);

            std::vector<std::string> mkfs = {"mkfs.fat", "--offset", "63", "-h",      "63",
                                             "-S",       "512",      "-i", "0000FFFF"};
            mkfs.insert(mkfs.end(), zone.mkfsOptions.begin(), zone.mkfsOptions.end());
            mkfs.insert(mkfs.end(), {image_.string(), std::to_string(zone.volumeSectors / 2)});
            ASSERT_NO_FATAL_FAILURE(run(mkfs));
        }

        if (withKernel) {
            ASSERT_NO_FATAL_FAILURE(copyKernelFragmented(zone, kernel));
        }
        ASSERT_EQ(disk::MakeBootable(drive_), device::kOk);
    }

    // The image as the drive's zone, behind a device handle like a real drive's.
    void openDrive() {
        closeDrive();
        auto endpoint = std::make_shared<testsupport::ImageEndpoint>(image_.string());
        platform::bindDeviceLetter(
            kDriveLetter,
            [endpoint]() -> std::shared_ptr<platform::ScsiEndpoint> { return endpoint; });
        drive_ = device::DriveContext{};
        drive_.driveLetter = kDriveLetter;
        drive_.transportKind = 5; // pass-through
        drive_.selected = 1;
        device::OpenDevice(drive_);
        ASSERT_EQ(drive_.handleOpen, 1);
    }
    void closeDrive() {
        device::CloseDevice(drive_);
        platform::unbindDeviceLetter(kDriveLetter);
    }

    void copyKernelFragmented(const ZoneSpec& zone, const fs::path& kernel) {
        const std::string volume = image_.string() + "@@" + std::to_string(kVolume * 512);
        for (const char* filler : {"FILL1.BIN", "FILL2.BIN", "FILL3.BIN", "FILL4.BIN"}) {
            const fs::path path = dir_ / filler;
            std::ofstream(path, std::ios::binary) << std::string(20000, 'f');
            ASSERT_NO_FATAL_FAILURE(
                run({"mcopy", "-i", volume, path.string(), std::string("::") + filler}));
        }
        ASSERT_NO_FATAL_FAILURE(run({"mdel", "-i", volume, "::FILL1.BIN", "::FILL3.BIN"}));
        if (zone.type == disk::FatType::Fat32) {
            disk::Sector fsInfo = readSector(image_, kVolume + 1); // forget the next-free hint,
            disk::putLe32(fsInfo.data() + 492, 0xFFFFFFFF);        // so the holes are used first
            writeSector(image_, kVolume + 1, fsInfo);
        }
        ASSERT_NO_FATAL_FAILURE(run({"mcopy", "-i", volume, kernel.string(), "::KERNEL.SYS"}));
        const auto chain = kernelClusters(image_);
        ASSERT_FALSE(chain.empty());
        ASSERT_GE(contiguousRuns(chain), 3u) << "the kernel was not stored fragmented";
    }

    fs::path dir_;
    fs::path image_;
    device::DriveContext drive_;
    std::vector<std::uint8_t> kernelFile_;
};

// What a successful boot must show.
struct BootCase {
    const char* name;
    ZoneSpec zone;
    const char* banner;   // what the volume boot code prints
    const char* drive;    // the BIOS drive the kernel must get in DL and BL
    const char* lbaOffer; // whether the BIOS offers the disk extensions for that drive
};

void PrintTo(const BootCase& c, std::ostream* os) {
    *os << c.name;
}

class BootInQemu : public ::testing::TestWithParam<BootCase>, protected BootFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeDir()); }
    void TearDown() override { removeDir(); }
};

TEST_P(BootInQemu, StartsAFragmentedKernelLargerThan64KiB) {
    const BootCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(c.zone));
    const disk::Sector boot = readSector(image_, kVolume);

    testsupport::BootOptions options;
    options.device = c.zone.device;
    const auto bootRun = testsupport::bootImage(image_.string(), options);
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
    std::snprintf(expectedSum, sizeof expectedSum, "%08X", kernelChecksum(kernelFile_));
    EXPECT_EQ(r.at("SUM"), expectedSum) << "the kernel in memory differs from KERNEL.SYS";
    EXPECT_NE(r.at("SCREEN").find(c.banner), std::string::npos) << r.at("SCREEN");

    // SS:BP holds the boot sector with its parameter block; only an FFh drive number is
    // replaced by the drive the BIOS booted from.
    const std::vector<std::uint8_t> copy = parseHex(r.at("BOOT"));
    ASSERT_EQ(copy.size(), 512u);
    const std::size_t driveOffset = c.zone.type == disk::FatType::Fat16 ? 36 : 64;
    disk::Sector expected = boot;
    if (expected[driveOffset] == 0xFF) {
        expected[driveOffset] = static_cast<std::uint8_t>(std::stoul(c.drive, nullptr, 16));
    }
    const std::size_t blockEnd = disk::volumeBootCodeOffset(c.zone.type);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + blockEnd, copy.begin()));
    EXPECT_EQ(copy[510], 0x55);
    EXPECT_EQ(copy[511], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, BootInQemu,
    ::testing::Values(
        // The BIOS offers the disk extensions for the hard disk: both stages read by LBA.
        BootCase{"Fat16HardDisk", kFat16Zone, "FreeDOS", "80", "01"},
        BootCase{"Fat32HardDisk", kFat32Zone, "Loading FreeDOS ", "80", "01"},
        BootCase{"OwnFat16HardDisk", kOwnFat16Zone, "FreeDOS", "80", "01"},
        BootCase{"OwnFat32HardDisk", kOwnFat32Zone, "Loading FreeDOS ", "80", "01"},
        // It offers none for a floppy drive: the loader and the volume boot code both read by
        // cylinder, head and sector.
        BootCase{"Fat16FloppyChs", kFloppyZone, "FreeDOS", "00", "00"}),
    [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

// Boots that stop with the boot code's message. The BIOS console goes to the serial port.
class BootFailsInQemu : public ::testing::Test, protected BootFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeDir()); }
    void TearDown() override { removeDir(); }
};

TEST_F(BootFailsInQemu, ShowsTheMessageOfWhatWentWrong) {
    struct Case {
        const char* what;
        const ZoneSpec* zone;
        bool withKernel;
        void (*spoil)(const fs::path& image);
        const char* message; // the console ends with it
    };
    const Case cases[] = {
        {"FAT16 without kernel", &kFat16Zone, false, nullptr, "FreeDOS err"},
        {"FAT32 without kernel", &kFat32Zone, false, nullptr, "Loading FreeDOS No KERNEL  SYS"},
        {"no active entry", &kFat16Zone, true,
         [](const fs::path& image) {
             disk::Sector s = readSector(image, 0);
             s[446] = 0;
             writeSector(image, 0, s);
         },
         "no active partition found"},
        {"partition beyond the disk", &kFat16Zone, true,
         [](const fs::path& image) {
             disk::Sector s = readSector(image, 0);
             disk::putLe32(s.data() + 454, 0x7FFFFF00);
             writeSector(image, 0, s);
         },
         "read error while reading drive"},
        {"volume boot sector unsigned", &kFat16Zone, true,
         [](const fs::path& image) {
             disk::Sector s = readSector(image, kVolume);
             s[510] = 0;
             writeSector(image, kVolume, s);
         },
         "partition signature != 55AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(prepare(*c.zone, c.withKernel));
        if (c.spoil != nullptr) {
            c.spoil(image_);
        }
        testsupport::BootOptions options;
        options.consoleOnSerial = true;
        options.stopWhenShown = c.message;
        const auto bootRun = testsupport::bootImage(image_.string(), options);
        EXPECT_TRUE(bootRun.qemu.stopped) << bootRun.console;
        EXPECT_NE(bootRun.console.find(c.message), std::string::npos) << bootRun.console;
        EXPECT_EQ(bootRun.reports.count("CS"), 0u) << "a kernel was started";
    }
}

} // namespace
