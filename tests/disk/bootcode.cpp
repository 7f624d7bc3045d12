// The embedded boot code blocks and how they are put into sectors.
#include "disk/bootcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using disk::FatType;

TEST(BootCode, LoaderKeepsToItsFirst271Bytes) {
    const auto loader = disk::masterBootLoader();
    EXPECT_TRUE(std::all_of(loader.begin() + disk::kLoaderCodeLimit, loader.end(),
                            [](std::uint8_t b) { return b == 0; }));
    const std::string text(loader.begin(), loader.begin() + disk::kLoaderCodeLimit);
    for (const char* message : {"no active partition found", "read error while reading drive",
                                "partition signature != 55AA"}) {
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
    const Case cases[] = {
        {FatType::Fat16, 448, 0x3C, {std::string("FreeDOS\0", 8), std::string(" err\0", 5)}},
        // FAT32 prints "Loading " followed by the OEM name "FreeDOS " that ends at the
        // parameter block's zero byte 11; its failure text runs into the kernel name.
        {FatType::Fat32, 420, 0x58, {std::string("Loading \0", 9), "No KERNEL  SYS"}},
    };
    for (const Case& c : cases) {
        const auto code = disk::volumeBootCode(c.type);
        EXPECT_EQ(code.size(), c.size);
        EXPECT_EQ(disk::volumeBootCodeOffset(c.type) + code.size(), 510u);
        const auto header = disk::bootHeader(c.type);
        EXPECT_EQ(std::string(header.begin(), header.end()),
                  std::string("\xEB") + char(c.jump) + "\x90" + "FreeDOS ");
        // The jump lands on the first byte of the code.
        EXPECT_EQ(2 + c.jump, disk::volumeBootCodeOffset(c.type));

        disk::Sector sector{};
        disk::putVolumeBootCode(sector, c.type);
        EXPECT_EQ(std::string(sector.begin() + 497, sector.begin() + 508), "KERNEL  SYS");
        const std::string text(sector.begin(), sector.end());
        for (const auto& t : c.texts) {
            EXPECT_NE(text.find(t), std::string::npos) << t;
        }
    }
}

TEST(BootCode, PuttingCodeKeepsParameterBlockAndSignature) {
    for (const FatType type : {FatType::Fat16, FatType::Fat32}) {
        disk::Sector sector;
        for (std::size_t i = 0; i < sector.size(); ++i) {
            sector[i] = static_cast<std::uint8_t>(i * 13 + 7);
        }
        const disk::Sector before = sector;
        disk::putVolumeBootCode(sector, type);
        const std::size_t offset = disk::volumeBootCodeOffset(type);
        EXPECT_TRUE(std::equal(sector.begin() + 11, sector.begin() + offset, before.begin() + 11));
        EXPECT_EQ(sector[510], before[510]);
        EXPECT_EQ(sector[511], before[511]);
        const auto code = disk::volumeBootCode(type);
        EXPECT_TRUE(std::equal(code.begin(), code.end(), sector.begin() + offset));
    }

    disk::Sector partition;
    partition.fill(0xA5);
    disk::putMasterBootLoader(partition);
    EXPECT_TRUE(std::all_of(partition.begin() + 446, partition.end(),
                            [](std::uint8_t b) { return b == 0xA5; }));
    const auto loader = disk::masterBootLoader();
    EXPECT_TRUE(std::equal(loader.begin(), loader.end(), partition.begin()));
}

} // namespace
