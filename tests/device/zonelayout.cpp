/*
 * Checks buildZoneLayout, which turns a request (public size in MB, whether a secure zone follows,
 * the disk's last sector, password, hint and a rounding variant) into a packed zone record and a
 * control block. Zone 1 starts at sector 63; with a secure zone it ends on a 1008-sector cylinder
 * boundary, and zone 2 begins after a 63-sector gap and runs to the disk's last sector. The block
 * carries each zone's bounds, masked by fixed tag words or by the password, followed by a CRC-16
 * over the bytes before it. A request that cannot fit is refused, and both outputs come back all
 * zero.
 */
#include "device/zonelayoutbuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/crc16.h"

namespace {

using namespace device;

// The top byte is widened before the shift, because at[3] promotes to int and a shift by 24 could
// reach its sign bit.
std::uint32_t le32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

bool allZero(const std::uint8_t* at, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (at[i] != 0)
            return false;
    return true;
}

constexpr std::uint32_t kDisk = 1000000;
// Last sector of a 20000 MB disk at 2048 sectors per MB.
constexpr std::uint32_t k20000Mb = 20000u * 2048 - 1;

struct TwoZoneCase {
    const char* what;
    LayoutVariant variant;
    std::uint32_t publicMb;
    std::uint32_t disk;
    std::uint32_t publicLast; // expected
};

TEST(ZoneLayout, TwoZonesRoundToCylinders) {
    // P MB adds P×2048 sectors after sector 63: P=5000 reaches 10240063, which the main window
    // rounds up to 10159 cylinders (last 10240271) and the dialog down to 10158 (last 10239263);
    // zone 2 always starts at zone 1's last sector plus 64.
    const TwoZoneCase cases[] = {
        // 1 MB: 2111 is not a cylinder multiple; up to the end of the third cylinder, or down
        // to the end of the second.
        {"main window P=1", LayoutVariant::MainWindow, 1, kDisk, 3023},
        {"dialog P=1", LayoutVariant::OperationsDialog, 1, kDisk, 2015},
        {"main window P=0", LayoutVariant::MainWindow, 0, kDisk, 1007},
        {"main window P=5000", LayoutVariant::MainWindow, 5000, k20000Mb, 10240271},
        {"dialog P=5000", LayoutVariant::OperationsDialog, 5000, k20000Mb, 10239263},
        // Zone 2 ends up exactly one sector long: still a layout.
        {"main window, zone 2 of one sector", LayoutVariant::MainWindow, 1, 3087, 3023},
    };
    for (const TwoZoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneRequest request;
        request.publicMb = c.publicMb;
        request.secureZone = true;
        request.diskLastSector = c.disk;
        request.password = "secret";
        request.variant = c.variant;
        ZoneLayout layout;
        ControlBlock block;
        ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
        EXPECT_EQ((c.publicLast + 1) % 1008, 0u) << "zone 1 ends on a cylinder";
        // Unary + takes a copy, so EXPECT_EQ's reference parameters never bind to a field of the
        // record, whose fields sit at unaligned offsets (see RecordBytesAtTheirOffsets).
        EXPECT_EQ(+layout.zones[0].firstSector, 63u);
        EXPECT_EQ(+layout.zones[0].lastSector, c.publicLast);
        EXPECT_EQ(+layout.sizes[0], c.publicLast - 62);
        EXPECT_EQ(+layout.zones[1].firstSector, c.publicLast + 64);
        EXPECT_EQ(+layout.zones[1].lastSector, c.disk);
        EXPECT_EQ(+layout.sizes[1], c.disk - (c.publicLast + 64) + 1);
        EXPECT_EQ(layout.zoneCount, 2);
        EXPECT_EQ(layout.secureFlag, 1);
        // The password goes into zone 2's entry only; zone 1's stays zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(layout.zones[1].password), 6), "secret");
        EXPECT_TRUE(allZero(layout.zones[0].password, 8));
    }
}

TEST(ZoneLayout, SizesOfTheWorkedExamples) {
    ZoneLayout layout;
    ControlBlock block;
    // Fields in order: public MB, secure zone, disk last sector, password, hint, variant.
    ZoneRequest request{1, true, kDisk, "pw", "", LayoutVariant::MainWindow};
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
    // 2961 = 3023 − 62, the count of sectors 63 through 3023; zone 2 starts at 3023 + 64.
    EXPECT_EQ(+layout.sizes[0], 2961u);
    EXPECT_EQ(+layout.zones[1].firstSector, 3087u);
    request.variant = LayoutVariant::OperationsDialog;
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
    EXPECT_EQ(+layout.sizes[0], 1953u);
    EXPECT_EQ(+layout.zones[1].firstSector, 2079u);
    request.publicMb = 5000;
    request.diskLastSector = k20000Mb;
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
    // 10239201 = 10239263 − 62, from the dialog's round-down at P=5000.
    EXPECT_EQ(+layout.sizes[0], 10239201u);
}

TEST(ZoneLayout, TwoZoneBlockIsMaskedAndFramed) {
    const std::string hint(50, 'h'); // cut to 40
    ZoneRequest request{1, true, kDisk, "ABCDEFGHIJ", hint, LayoutVariant::MainWindow};
    ZoneLayout layout;
    ControlBlock block;
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);

    // Header: payload length 118 (a 6-byte head plus two 56-byte descriptors) little-endian, then
    // a byte of 1, a zero byte and a 16-bit field of 2.
    EXPECT_EQ(block[0] | (block[1] << 8), 118);
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4] | (block[5] << 8), 2);
    // Descriptor 1: (63 - 63) XOR tag word 1, last XOR tag word 2, no password or hint.
    EXPECT_EQ(le32(block + 6), 0x7A4E5452u);
    EXPECT_EQ(le32(block + 10), 3023u ^ 0x56454C4Du);
    // Each descriptor holds first, last, an 8-byte password and a 40-byte hint; zone 1 carries
    // neither.
    EXPECT_TRUE(allZero(block + 14, 48));
    // Descriptor 2: masked with the password halves "ABCD" and "EFGH" as little-endian words.
    EXPECT_EQ(le32(block + 62), (3087u - 63) ^ 0x44434241u);
    EXPECT_EQ(le32(block + 66), kDisk ^ 0x48474645u);
    // Only 8 of the 10 password characters are kept.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 70), 8), "ABCDEFGH");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 78), 40), std::string(40, 'h'));
    // The CRC covers exactly the length given in bytes 0 and 1 and is stored high byte first right
    // after it; the rest of the block is zero.
    const std::uint16_t crc = crc16Ccitt(block, 118);
    EXPECT_EQ(block[118], crc >> 8);
    EXPECT_EQ(block[119], crc & 0xFF);
    EXPECT_TRUE(allZero(block + 120, kBlockSize - 120));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(layout.zones[1].password), 8), "ABCDEFGH");
}

TEST(ZoneLayout, EmptyPasswordLeavesTheBoundsUnmasked) {
    ZoneRequest request{1, true, kDisk, "", "", LayoutVariant::OperationsDialog};
    ZoneLayout layout;
    ControlBlock block;
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
    EXPECT_EQ(block[4], 2) << "two zones always carry the password flag";
    // With no password the masks are zero, so the bounds appear as plain numbers and the password
    // and hint fields stay empty.
    EXPECT_EQ(le32(block + 62), 2079u - 63);
    EXPECT_EQ(le32(block + 66), kDisk);
    EXPECT_TRUE(allZero(block + 70, 48));
}

TEST(ZoneLayout, OneZoneCoversTheDisk) {
    for (LayoutVariant variant : {LayoutVariant::MainWindow, LayoutVariant::OperationsDialog}) {
        // The public size and password play no part without a secure zone.
        ZoneRequest request{777, false, kDisk, "ignored", "ignored", variant};
        ZoneLayout layout;
        ControlBlock block;
        ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
        // Zone 1 alone runs from 63 to the disk's last sector without cylinder rounding: 1000000
        // is not a cylinder end.
        EXPECT_EQ(+layout.zones[0].firstSector, 63u);
        EXPECT_EQ(+layout.zones[0].lastSector, kDisk);
        EXPECT_EQ(+layout.sizes[0], kDisk - 62);
        EXPECT_EQ(layout.zoneCount, 1);
        EXPECT_EQ(layout.secureFlag, 0);
        EXPECT_EQ(+layout.zones[1].firstSector, 0u);
        EXPECT_TRUE(allZero(layout.zones[1].password, 8));

        // A one-zone block is 62 bytes: the 6-byte head, with 0 in the field that two zones set to
        // 2, and one descriptor masked by the tag words.
        const std::vector<std::uint8_t> head(block, block + 14);
        const std::vector<std::uint8_t> expected = {62, 0, 1, 0, 0, 0, 0x52, 0x54, 0x4E, 0x7A,
                                                    // 1000000 = 000F4240h XOR 56454C4Dh
                                                    0x0D, 0x0E, 0x4A, 0x56};
        EXPECT_EQ(head, expected);
        EXPECT_TRUE(allZero(block + 14, 48));
        EXPECT_EQ(block[62], 0x43); // CRC, high byte first
        EXPECT_EQ(block[63], 0xA8);
        EXPECT_TRUE(allZero(block + 64, kBlockSize - 64));
    }
}

TEST(ZoneLayout, RecordBytesAtTheirOffsets) {
    ZoneRequest request{1, true, kDisk, "pw345678", "", LayoutVariant::MainWindow};
    ZoneLayout layout;
    ControlBlock block;
    ASSERT_EQ(buildZoneLayout(request, layout, block), ZoneLayoutResult::Ok);
    // Record layout: 6 zero bytes, four 16-byte zone entries (first, last, 8-byte password) from
    // 6, four 32-bit sizes from 70, then the zone count at 86 and the secure flag at 87.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&layout);
    EXPECT_TRUE(allZero(raw, 6));
    EXPECT_EQ(le32(raw + 6), 63u);
    EXPECT_EQ(le32(raw + 10), 3023u);
    EXPECT_TRUE(allZero(raw + 14, 8));
    EXPECT_EQ(le32(raw + 22), 3087u);
    EXPECT_EQ(le32(raw + 26), kDisk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 30), 8), "pw345678");
    EXPECT_TRUE(allZero(raw + 38, 32)); // zones 3 and 4
    EXPECT_EQ(le32(raw + 70), 2961u);
    EXPECT_EQ(le32(raw + 74), kDisk - 3087 + 1);
    EXPECT_TRUE(allZero(raw + 78, 8));
    EXPECT_EQ(raw[86], 2);
    EXPECT_EQ(raw[87], 1);
}

TEST(ZoneLayout, ImpossibleRequestsAreRefusedNotWrapped) {
    struct Case {
        const char* what;
        ZoneRequest request;
        ZoneLayoutResult result;
    };
    // Disk 3086 ends before zone 2's first sector 3087; P=1000 reaches sector 2048063, past kDisk.
    const Case cases[] = {
        {"dialog rounds P=0 below the first cylinder",
         {0, true, kDisk, "pw", "", LayoutVariant::OperationsDialog},
         ZoneLayoutResult::PublicZoneEmpty},
        {"zone 2 would have no sector",
         {1, true, 3086, "pw", "", LayoutVariant::MainWindow},
         ZoneLayoutResult::PublicZoneTooLarge},
        {"zone 1 beyond the disk",
         {1000, true, kDisk, "pw", "", LayoutVariant::MainWindow},
         ZoneLayoutResult::PublicZoneTooLarge},
        // P x 2048 is exactly 2^32: in 32 bits it would wrap to a 1-cylinder zone.
        {"P x 2048 past 32 bits",
         {2097152, true, 0xFFFFFFFF, "pw", "", LayoutVariant::MainWindow},
         ZoneLayoutResult::PublicZoneTooLarge},
        {"largest P",
         {0xFFFFFFFF, true, 0xFFFFFFFF, "pw", "", LayoutVariant::OperationsDialog},
         ZoneLayoutResult::PublicZoneTooLarge},
        {"one zone on a disk that ends before sector 63",
         {0, false, 62, "", "", LayoutVariant::MainWindow},
         ZoneLayoutResult::DiskTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneLayout layout;
        // Outputs are prefilled with 11h, so the checks prove a refusal clears them rather than
        // leaving them untouched.
        std::memset(&layout, 0x11, sizeof layout);
        ControlBlock block;
        std::memset(block, 0x11, sizeof block);
        EXPECT_EQ(buildZoneLayout(c.request, layout, block), c.result);
        EXPECT_TRUE(allZero(reinterpret_cast<const std::uint8_t*>(&layout), sizeof layout));
        EXPECT_TRUE(allZero(block, kBlockSize));
    }
}

TEST(ZoneLayout, LargestLayoutsThatFit) {
    // One zone of a single sector.
    ZoneLayout layout;
    ControlBlock block;
    // With the disk ending at sector 63, zone 1 is that one sector.
    ZoneRequest one{0, false, 63, "", "", LayoutVariant::MainWindow};
    ASSERT_EQ(buildZoneLayout(one, layout, block), ZoneLayoutResult::Ok);
    EXPECT_EQ(+layout.sizes[0], 1u);
    // The largest P whose rounded zone still fits a 2 TiB disk.
    ZoneRequest big{2097150, true, 0xFFFFFFFF, "pw", "", LayoutVariant::MainWindow};
    ASSERT_EQ(buildZoneLayout(big, layout, block), ZoneLayoutResult::Ok);
    EXPECT_GT(+layout.zones[0].lastSector, 2097150u * 2048);
    EXPECT_EQ(+layout.zones[1].lastSector, 0xFFFFFFFFu);
}

} // namespace
