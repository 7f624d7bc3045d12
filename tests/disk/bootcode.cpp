// The embedded boot code blocks and how they are put into sectors.
#include "disk/bootcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/qemurunner.h"

namespace {

using disk::FatType;

// Checks that every loader byte from kLoaderCodeLimit to the end is zero, and that each of the
// three messages lies inside the bytes before that limit.
TEST(BootCode, LoaderKeepsToItsFirst271Bytes) {
    const auto loader = disk::masterBootLoader();
    EXPECT_TRUE(std::all_of(loader.begin() + disk::kLoaderCodeLimit, loader.end(),
                            [](std::uint8_t b) { return b == 0; }));
    const std::string text(loader.begin(), loader.begin() + disk::kLoaderCodeLimit);
    for (const char* message : {"no active partition found", "read error while reading drive",
                                "partition signature != 55AA"}) {
        // Appending '\0' means each message must be stored with its terminating zero byte, so a
        // message that is cut short or runs into the next bytes fails.
        EXPECT_NE(text.find(std::string(message) + '\0'), std::string::npos) << message;
    }
}

TEST(BootCode, VolumeBlocksCarryTheirTextsAndTheKernelName) {
    struct Case {
        FatType type;
        std::size_t size;
        std::uint8_t jump;
        std::vector<std::string> texts;
    };
    // Each case gives the block size and the jump displacement, and they fit together: FAT16 has
    // 448 bytes starting at 510 - 448 = 62 = 2 + 0x3C, and FAT32 has 420 bytes starting at 90 = 2
    // + 0x58.
    const Case cases[] = {
        {FatType::Fat16, 448, 0x3C, {std::string("FreeDOS\0", 8), std::string(" err\0", 5)}},
        // FAT32 prints "Loading " followed by the OEM name "FreeDOS " that ends at the
        // parameter block's zero byte 11; its failure text runs into the kernel name.
        {FatType::Fat32, 420, 0x58, {std::string("Loading \0", 9), "No KERNEL  SYS"}},
    };
    for (const Case& c : cases) {
        const auto code = disk::volumeBootCode(c.type);
        EXPECT_EQ(code.size(), c.size);
        // The code block must end exactly before bytes 510 and 511, which hold the boot sector
        // signature.
        EXPECT_EQ(disk::volumeBootCodeOffset(c.type) + code.size(), 510u);
        const auto header = disk::bootHeader(c.type);
        EXPECT_EQ(std::string(header.begin(), header.end()),
                  std::string("\xEB") + char(c.jump) + "\x90" + "FreeDOS ");
        // The jump lands on the first byte of the code.
        EXPECT_EQ(2 + c.jump, disk::volumeBootCodeOffset(c.type));

        // The sector starts zeroed, so any text found later was written by putVolumeBootCode and
        // is not left over from earlier contents.
        disk::Sector sector{};
        disk::putVolumeBootCode(sector, c.type);
        // Bytes 497 through 507 must hold the 11-byte name for both types, even though the two
        // blocks differ in size.
        EXPECT_EQ(std::string(sector.begin() + 497, sector.begin() + 508), "KERNEL  SYS");
        const std::string text(sector.begin(), sector.end());
        for (const auto& t : c.texts) {
            EXPECT_NE(text.find(t), std::string::npos) << t;
        }
    }
}

TEST(BootCode, PuttingCodeKeepsParameterBlockAndSignature) {
    for (const FatType type : {FatType::Fat16, FatType::Fat32}) {
        // The pattern (i * 13 + 7, wrapped to a byte) gives neighbouring bytes different values,
        // so any byte overwritten outside the code area shows up as a mismatch.
        disk::Sector sector;
        for (std::size_t i = 0; i < sector.size(); ++i) {
            sector[i] = static_cast<std::uint8_t>(i * 13 + 7);
        }
        const disk::Sector before = sector;
        disk::putVolumeBootCode(sector, type);
        const std::size_t offset = disk::volumeBootCodeOffset(type);
        // Bytes 11 up to the code offset are the parameter block and must stay as they were; bytes
        // 0 to 10 are not compared here.
        EXPECT_TRUE(std::equal(sector.begin() + 11, sector.begin() + offset, before.begin() + 11));
        EXPECT_EQ(sector[510], before[510]);
        EXPECT_EQ(sector[511], before[511]);
        const auto code = disk::volumeBootCode(type);
        EXPECT_TRUE(std::equal(code.begin(), code.end(), sector.begin() + offset));
    }

    disk::Sector partition;
    partition.fill(0xA5);
    disk::putMasterBootLoader(partition);
    // The loader writes only the first 446 bytes, so the partition entries and the signature keep
    // their 0xA5 fill.
    EXPECT_TRUE(std::all_of(partition.begin() + 446, partition.end(),
                            [](std::uint8_t b) { return b == 0xA5; }));
    const auto loader = disk::masterBootLoader();
    EXPECT_TRUE(std::equal(loader.begin(), loader.end(), partition.begin()));
}

} // namespace

namespace {

// Returns the fallback only when the variable is unset; a variable set to an empty value gives an
// empty string.
std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// A missing file reads as an empty string, and the size checks below then stop the test.
std::string readBinary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build step that embeds the assembled blocks refuses blocks that leave their place.
TEST(BootCodeBuild, RefusesBlocksThatLeaveTheirPlace) {
    namespace fs = std::filesystem;
    // The build folder: from the environment, else the folder above this test program's own.
    const fs::path buildDir = std::getenv("ZENTRIK_BINARY_DIR") != nullptr
                                  ? fs::path(std::getenv("ZENTRIK_BINARY_DIR"))
                                  : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    const fs::path built = buildDir / "src/disk/boot";
    const std::string script = envOr("ZENTRIK_SOURCE_DIR", ".") + "/src/disk/boot/embed.cmake";
    const std::string good[] = {readBinary(built / "mbr.bin"), readBinary(built / "fat16.bin"),
                                readBinary(built / "fat32.bin")};
    // The loader fills exactly the 446 bytes before the partition entries, and each volume block
    // is a whole 512-byte sector.
    ASSERT_EQ(good[0].size(), 446u);
    ASSERT_EQ(good[1].size(), 512u);
    ASSERT_EQ(good[2].size(), 512u);

    struct Case {
        const char* what;
        int block; // 0 loader, 1 FAT16, 2 FAT32; -1: all as built
        std::size_t offset;
        char value;
        bool accepted;
    };
    // Each case changes one byte of one block and says whether the script must accept the result.
    // The first case changes nothing, which shows that each refusal comes from the changed byte
    // alone.
    const Case cases[] = {
        {"the blocks as built", -1, 0, 0, true},
        {"loader code at byte 271", 0, 271, '\x90', false},
        {"loader code at byte 445", 0, 445, '\x90', false},
        {"FAT16 kernel name moved", 1, 497, 'X', false},
        {"FAT32 kernel name moved", 2, 507, 'X', false},
        {"FAT16 jump elsewhere", 1, 1, 0x3E, false},
        {"FAT32 OEM name", 2, 3, 'f', false},
        {"FAT32 signature", 2, 511, 0, false},
        {"loader one byte longer", 0, 446, 0, false},
    };
    char pattern[] = "/tmp/zentrik-embed-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the path of the folder it
    // created.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* names[] = {"mbr.bin", "fat16.bin", "fat32.bin"};
        for (int i = 0; i < 3; ++i) {
            std::string bytes = good[i];
            if (i == c.block) {
                // An offset at or past the end grows the block to offset + 1 bytes, padding with
                // value; for example, offset 446 makes the loader 447 bytes long.
                if (c.offset >= bytes.size()) {
                    bytes.resize(c.offset + 1, c.value);
                } else {
                    bytes[c.offset] = c.value;
                }
            }
            // All three files are rewritten for every case, so a byte changed in one case never
            // carries into the next.
            std::ofstream(dir / names[i], std::ios::binary) << bytes;
        }
        // Runs cmake in script mode with a 60-second limit; an exit code of 0 means the script
        // accepted the blocks.
        const auto result =
            testsupport::runChild({"cmake", "-DINPUT_DIR=" + dir.string(),
                                   "-DOUTPUT=" + (dir / "out.cpp").string(), "-P", script},
                                  60);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode == 0, c.accepted) << result.output;
    }
    // The folder is removed only when no ASSERT stopped the test earlier.
    fs::remove_all(dir);
}

} // namespace
