// The FAT16 and FAT32 boot sectors, the FSInfo sector and the first FAT entries, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disk/bootsector.h"

namespace {

// One field of an expected sector: its offset and bytes. Every byte not listed must be zero.
struct Field {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

Field text(std::size_t offset, const char* value) {
    return {offset, std::vector<std::uint8_t>(value, value + std::strlen(value))};
}

void expectSector(const disk::Sector& sector, const std::vector<Field>& fields) {
    std::vector<bool> listed(512, false);
    for (const Field& f : fields) {
        for (std::size_t i = 0; i < f.bytes.size(); ++i) {
            EXPECT_EQ(sector[f.offset + i], f.bytes[i]) << "byte " << f.offset + i;
            listed[f.offset + i] = true;
        }
    }
    for (std::size_t i = 0; i < 512; ++i) {
        if (!listed[i]) {
            EXPECT_EQ(sector[i], 0) << "byte " << i << " should be zero";
        }
    }
}

// The fields every boot sector of the drive shares (not the size and FAT-specific ones).
std::vector<Field> commonFields() {
    return {text(3, "Corvane "), {11, {0x00, 0x02}}, {16, {0x02}},          {21, {0xF8}},
            {24, {0x3F, 0x00}},  {26, {0xFF, 0x00}}, {28, {0x3F, 0, 0, 0}}, {510, {0x55, 0xAA}}};
}

std::vector<Field> fat16Fields(std::uint8_t cluster, std::vector<std::uint8_t> size16,
                               std::vector<std::uint8_t> fatLength,
                               std::vector<std::uint8_t> size32) {
    std::vector<Field> f = commonFields();
    f.push_back({13, {cluster}});
    f.push_back({14, {0x01, 0x00}});
    f.push_back({17, {0x00, 0x02}});
    f.push_back({19, std::move(size16)});
    f.push_back({22, std::move(fatLength)});
    f.push_back({32, std::move(size32)});
    f.push_back({36, {0xFF, 0x00, 0x29, 0xFF, 0xFF, 0x00, 0x00}});
    f.push_back(text(43, "NO NAME    FAT16   "));
    return f;
}

std::vector<Field> fat32Fields(std::uint8_t cluster, std::vector<std::uint8_t> size32,
                               std::vector<std::uint8_t> fatLength) {
    std::vector<Field> f = commonFields();
    f.push_back({13, {cluster}});
    f.push_back({14, {0x20, 0x00}});
    f.push_back({17, {0, 0, 0, 0}});
    f.push_back({22, {0, 0}});
    f.push_back({32, std::move(size32)});
    f.push_back({36, std::move(fatLength)});
    f.push_back({40, {0, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x00, 0x06, 0x00}});
    f.push_back({64, {0x80, 0x00, 0x29, 0xFF, 0xFF, 0x00, 0x00}});
    f.push_back(text(71, "No Name    FAT32   "));
    return f;
}

struct BootCase {
    const char* name;
    std::uint32_t size;
    std::vector<Field> fields;
};

class BootSectorTable : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootSectorTable, ByteForByte) {
    expectSector(disk::BuildBootSector(GetParam().size), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BootSectorTable,
    ::testing::Values(
        // 16-bit sector count holds the size while it fits.
        BootCase{"Fat16Of65535", 65535,
                 fat16Fields(1, {0xFF, 0xFF}, {0xFF, 0x00}, {0xFF, 0xFF, 0x00, 0x00})},
        // 65536 wraps to 0 in the 16-bit count; the 32-bit count holds it.
        BootCase{"Fat16Of65536", 65536,
                 fat16Fields(1, {0x00, 0x00}, {0xFF, 0x00}, {0x00, 0x00, 0x01, 0x00})},
        BootCase{"Fat16Of65537", 65537,
                 fat16Fields(2, {0x00, 0x00}, {0x80, 0x00}, {0x01, 0x00, 0x01, 0x00})},
        BootCase{"Fat16Largest", 1046528,
                 fat16Fields(16, {0x00, 0x00}, {0x00, 0x01}, {0x00, 0xF8, 0x0F, 0x00})},
        BootCase{"Fat32Smallest", 1046529,
                 fat32Fields(8, {0x01, 0xF8, 0x0F, 0x00}, {0xFD, 0x03, 0x00, 0x00})},
        // FAT length 65535, the largest that 16 bits hold.
        BootCase{"Fat32Sixteen", 67238909,
                 fat32Fields(8, {0xFD, 0xFB, 0x01, 0x04}, {0xFF, 0xFF, 0x00, 0x00})},
        // FAT length 65536: the full 32-bit length, not its low 16 bits (0).
        BootCase{"Fat32Beyond", 67238910,
                 fat32Fields(8, {0xFE, 0xFB, 0x01, 0x04}, {0x00, 0x00, 0x01, 0x00})},
        // The largest zone: 8 KB clusters keep the cluster count within FAT32's limit.
        BootCase{"Fat32Largest", 4294967295u,
                 fat32Fields(16, {0xFF, 0xFF, 0xFF, 0xFF}, {0x02, 0xF8, 0x1F, 0x00})},
        // Size 0 counts as FAT32.
        BootCase{"SizeZero", 0, fat32Fields(8, {0, 0, 0, 0}, {0x01, 0x00, 0x00, 0x00})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BootSector, JumpAndLabel) {
    struct {
        std::uint32_t size;
        disk::FatType type;
        std::uint8_t jump;
        std::size_t labelAt;
    } cases[] = {{65536, disk::FatType::Fat16, 0x3C, 43},
                 {1046529, disk::FatType::Fat32, 0x58, 71}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        disk::Sector s = disk::BuildBootSector(c.size);
        const disk::Sector built = s;
        disk::putJump(s, c.type);
        disk::putVolumeLabel(s, c.type, "CV Secure  ");
        EXPECT_EQ(s[0], 0xEB);
        EXPECT_EQ(s[1], c.jump);
        EXPECT_EQ(s[2], 0x90);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[c.labelAt]), 11), "CV Secure  ");
        // Nothing else changes: the type text right after the label stays.
        for (std::size_t i = 3; i < 512; ++i) {
            if (i < c.labelAt || i >= c.labelAt + 11) {
                ASSERT_EQ(s[i], built[i]) << i;
            }
        }
        // A short label is padded with blanks.
        disk::putVolumeLabel(s, c.type, "AB");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[c.labelAt]), 11), "AB         ");
    }
}

TEST(FsInfoSector, ByteForByte) {
    expectSector(disk::BuildFsInfoSector(), {text(0, "RRaA"),
                                             text(484, "rrAa"),
                                             {488, {0xFF, 0xFF, 0xFF, 0xFF}},
                                             {492, {0x02, 0x00, 0x00, 0x00}},
                                             {510, {0x55, 0xAA}}});
}

TEST(FirstFatEntries, ByType) {
    struct {
        disk::FatType type;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {disk::FatType::Fat16, {0xF8, 0xFF, 0xFF, 0xFF}},
        {disk::FatType::Fat32,
         {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases) {
        std::uint8_t start[16] = {};
        const std::size_t length = disk::putFirstFatEntries(start, c.type);
        ASSERT_EQ(length, c.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(start, start + length), c.bytes);
        for (std::size_t i = length; i < 16; ++i) {
            EXPECT_EQ(start[i], 0);
        }
    }
}

} // namespace
