/*
 * Checks the control blocks built by the device layer: the login block, the change-password block
 * and the bare frame. Every built block is checked against one shared frame by expectFramed. That
 * frame holds a little-endian length at bytes 0–1, then 01h 00h, then little-endian flags, then a
 * CRC-16 over the first length bytes stored high byte first, with zeros to the block's end.
 * Payload fields are compared with field(), which zero-pads or cuts text to the field's width.
 * Several tests fill the block with a pattern before building, so any byte the builder fails to
 * write shows up.
 */
#include "device/controlblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/crc16.h"

namespace {

using namespace device;

// Copies n bytes of a raw block into a vector, so gtest can compare and print a whole range at
// once.
std::vector<std::uint8_t> bytes(const std::uint8_t* at, std::size_t n) {
    return std::vector<std::uint8_t>(at, at + n);
}

// Builds the expected fixed-width field: at most width bytes of the text, then zeros. For example,
// "a1" at width 8 gives 'a', '1' and six zeros, and "123456789abc" keeps only "12345678".
std::vector<std::uint8_t> field(const std::string& text, std::size_t width) {
    std::vector<std::uint8_t> out(width, 0);
    std::memcpy(out.data(), text.data(), std::min(text.size(), width));
    return out;
}

// The frame every control block shares: N, 01h 00h, flags, CRC at N high byte first, zero after.
void expectFramed(const ControlBlock& block, std::uint16_t length, std::uint16_t flags) {
    // The length is little-endian: 14 is stored as 0Eh 00h.
    EXPECT_EQ(block[0] | (block[1] << 8), length);
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4] | (block[5] << 8), flags);
    // The CRC covers bytes 0 to length-1, header and payload together, and never its own two
    // bytes.
    const std::uint16_t crc = crc16Ccitt(block, length);
    EXPECT_EQ(block[length], crc >> 8) << "CRC high byte first";
    EXPECT_EQ(block[length + 1], crc & 0xFF);
    // Starting at length+2 catches any fill byte, such as the 0xAA or 0x55 patterns, that the
    // builder left behind the CRC.
    for (int i = length + 2; i < kBlockSize; ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i << " after the CRC";
}

TEST(ControlBlock, LoginExactBytes) {
    ControlBlock block;
    std::memset(block, 0xAA, sizeof block); // leftovers must not survive
    buildLoginBlock("abc", block);
    // Six header bytes (length 14, 01h 00h, flags 2), then "abc" padded to eight bytes. Bytes 14
    // and 15 are the CRC that expectFramed recomputes.
    const std::vector<std::uint8_t> expected = {0x0E, 0x00, 0x01, 0x00, 0x02, 0x00, 'a',  'b',
                                                'c',  0,    0,    0,    0,    0,    0x1C, 0xF3};
    EXPECT_EQ(bytes(block, 16), expected);
    expectFramed(block, 14, 2);
}

TEST(ControlBlock, LoginPasswordField) {
    struct Case {
        std::string password;
        std::string stored; // what the 8-byte field holds
    };
    const Case cases[] = {
        {"", ""},                         // empty: eight zero bytes, still flags 2
        {"a1", "a1"},                     // zero-padded
        {"12345678", "12345678"},         // exactly the width
        {"123456789abc", "12345678"},     // cut to the first 8 bytes
        {std::string("ab\0cd", 5), "ab"}, // a zero byte ends the text
    };
    for (const Case& c : cases) {
        ControlBlock block;
        buildLoginBlock(c.password, block);
        // The password field starts at offset 6, right after the six header bytes, and is 8 bytes
        // wide, so it ends at the length 14.
        EXPECT_EQ(bytes(block + 6, 8), field(c.stored, 8)) << "password \"" << c.password << "\"";
        expectFramed(block, 14, 2);
    }
}

TEST(ControlBlock, ChangePasswordLayout) {
    struct Case {
        std::string current, next, hint;
    };
    // At 60 bytes the hint is longer than its 40-byte field, so this case shows the cut.
    const std::string longHint(60, 'h');
    const Case cases[] = {
        {"old", "new", "my hint"},
        {"", "", ""},
        {"oldpassword", "newpassword", longHint}, // passwords cut to 8, hint to 40
    };
    for (const Case& c : cases) {
        ControlBlock block;
        std::memset(block, 0x55, sizeof block);
        buildChangePasswordBlock(c.current, c.next, c.hint, block);
        SCOPED_TRACE(c.current + "/" + c.next);
        // The three fields follow each other: current at 6 (8 bytes), next at 14 (8 bytes) and
        // hint at 22 (40 bytes). That gives 6+8+8+40 = 62, the length checked below.
        EXPECT_EQ(bytes(block + 6, 8), field(c.current, 8));
        EXPECT_EQ(bytes(block + 14, 8), field(c.next, 8));
        EXPECT_EQ(bytes(block + 22, 40), field(c.hint, 40));
        expectFramed(block, 62, 2);
    }
}

TEST(ControlBlock, FrameRefusesLengthsWithoutRoomForTheCrc) {
    // The refused lengths cover both ends. 0 and 5 are refused as well as 511 and up, where
    // length+2 would run past the 512-byte block.
    for (std::uint16_t length : {0, 5, 511, 512, 600, 65535}) {
        ControlBlock block;
        std::memset(block, 0x77, sizeof block);
        EXPECT_FALSE(frameControlBlock(block, length, 0)) << length;
        // Every byte still holding 0x77 shows that a refused frame writes nothing at all.
        for (std::uint8_t b : block)
            ASSERT_EQ(b, 0x77) << "block changed for length " << length;
    }
    ControlBlock block = {};
    // 510+2 = 512: the CRC takes exactly bytes 510 and 511 and no byte is left over.
    EXPECT_TRUE(frameControlBlock(block, 510, 0)); // CRC in the last two bytes
    expectFramed(block, 510, 0);
}

} // namespace
