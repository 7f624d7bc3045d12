/*
 * Tests the status-block parser on blocks built by hand. framedStatus writes the length N into
 * bytes 0 and 1, low byte first. It fills the fixed fields and a full forty-byte hint at offset
 * 12, then puts a CRC-16 CCITT over bytes 0 to N-1 in the two bytes after them, low byte first.
 * The first test parses several good frames and checks every field. The second breaks frames in
 * different ways and expects failure kind 7 with the counts and flags zeroed. In both tests the
 * untouched block must come back in status.raw.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/controlblock.h"
#include "device/crc16.h"

namespace {

using namespace device;

// Zero-initialised, so every byte framedStatus does not set is zero; this matters because the CRC
// covers those bytes as well.
struct RawStatus {
    std::uint8_t bytes[kBlockSize] = {};
};

// A status block as the drive frames it: CRC at N stored low byte first.
RawStatus framedStatus(std::uint16_t length) {
    RawStatus raw;
    // N is stored low byte first; for example, 510 becomes 0xFE then 0x01.
    raw.bytes[0] = static_cast<std::uint8_t>(length);
    raw.bytes[1] = static_cast<std::uint8_t>(length >> 8);
    raw.bytes[2] = 1;
    raw.bytes[3] = 1;    // failure kind: wrong password
    raw.bytes[4] = 1;    // secure zone present
    raw.bytes[5] = 2;    // two zones
    raw.bytes[6] = 0x01; // locked (16-bit)
    raw.bytes[7] = 0x01;
    raw.bytes[8] = 0x00; // write-protect 0x0100
    raw.bytes[9] = 0x01;
    // The string is exactly forty characters, so the copy fills the hint field at 12..51 and
    // leaves no terminating NUL in it.
    const std::string hint = "a hint that fills all forty bytes, ok!!!";
    std::memcpy(raw.bytes + 12, hint.data(), 40);
    // When N leaves no room for two CRC bytes inside the block, no CRC is written, and the frame
    // cannot check; the N = 511 case relies on this.
    if (length + 2 <= kBlockSize) {
        std::uint16_t crc = crc16Ccitt(raw.bytes, length);
        raw.bytes[length] = static_cast<std::uint8_t>(crc);
        raw.bytes[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    return raw;
}

TEST(StatusBlock, ValidBlockIsParsed) {
    // Each length puts the CRC at a different place; 510 puts it in bytes 510 and 511.
    for (std::uint16_t length : {62, 118, 510}) {
        RawStatus raw = framedStatus(length);
        StatusBlock status;
        parseStatusBlock(raw.bytes, status);
        SCOPED_TRACE(length);
        EXPECT_TRUE(status.crcValid);
        EXPECT_EQ(status.failureKind, 1);
        EXPECT_EQ(status.securePresent, 1);
        EXPECT_EQ(status.zoneCount, 2);
        EXPECT_EQ(status.locked, 0x0101);
        EXPECT_EQ(status.writeProtect, 0x0100);
        EXPECT_STREQ(status.hint, "a hint that fills all forty bytes, ok!!!");
        EXPECT_EQ(std::memcmp(status.raw, raw.bytes, kBlockSize), 0);
    }
}

TEST(StatusBlock, FramesThatDoNotCheckGiveFailureKind7) {
    struct Case {
        const char* what;
        RawStatus raw;
    };
    // After the swap the stored value is read the wrong way round, so it no longer matches the
    // computed CRC.
    RawStatus swapped = framedStatus(62); // CRC stored high byte first, as in a control block
    std::swap(swapped.bytes[62], swapped.bytes[63]);
    RawStatus flipped = framedStatus(62);
    // Byte 20 lies inside the hint and so inside the CRC range; one flipped bit must be enough to
    // reject the frame.
    flipped.bytes[20] ^= 0x01;
    RawStatus tooLong = framedStatus(62);
    // 600 is 0x0258, so the bytes become 0x58 then 0x02, an N larger than the block itself.
    tooLong.bytes[0] = 600 & 0xFF; // N = 600 lies past the block
    tooLong.bytes[1] = 600 >> 8;
    RawStatus justTooLong = framedStatus(511);
    const Case cases[] = {
        {"CRC byte order swapped", swapped},
        {"payload bit flipped", flipped},
        {"N = 600", tooLong},
        {"N = 511", justTooLong},
        {"all zero", RawStatus{}},
    };
    for (const Case& c : cases) {
        StatusBlock status;
        // These are preset to 9 so that a parser which left fields alone on failure would be
        // caught.
        status.zoneCount = 9; // stale values must not survive
        status.securePresent = 9;
        parseStatusBlock(c.raw.bytes, status);
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(status.crcValid);
        EXPECT_EQ(status.failureKind, 7);
        EXPECT_EQ(status.zoneCount, 0);
        EXPECT_EQ(status.securePresent, 0);
        EXPECT_EQ(status.locked, 0);
        // Even a rejected frame is kept byte for byte in status.raw.
        EXPECT_EQ(std::memcmp(status.raw, c.raw.bytes, kBlockSize), 0);
    }
}

TEST(StatusBlock, HintIsTerminatedEvenWhenTheDriveFillsAllFortyBytes) {
    RawStatus raw = framedStatus(118);
    // All forty hint bytes are non-NUL and byte 52 is 'y'. A copy that ran until a NUL would pick
    // up the 'y', so the expected string of exactly forty 'x' proves the parser terminates the
    // hint itself.
    std::memset(raw.bytes + 12, 'x', 40);
    raw.bytes[52] = 'y'; // byte after the hint field
    // The CRC is computed again because the hint bytes changed; without this the frame would fail
    // its check.
    std::uint16_t crc = crc16Ccitt(raw.bytes, 118);
    raw.bytes[118] = static_cast<std::uint8_t>(crc);
    raw.bytes[119] = static_cast<std::uint8_t>(crc >> 8);
    StatusBlock status;
    parseStatusBlock(raw.bytes, status);
    EXPECT_EQ(std::string(status.hint), std::string(40, 'x'));
}

} // namespace
