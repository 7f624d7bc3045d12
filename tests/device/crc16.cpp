/*
 * Checks crc16Ccitt in three ways: against known values, by continuing a sum across two pieces and
 * by re-checking a block with its CRC appended. A sum is continued by passing the earlier result
 * as the third argument. The two-argument form starts from the initial value, which the empty
 * input shows is 0xFFFF.
 */
#include "device/crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using device::crc16Ccitt;

// Reinterprets the string's characters as bytes, so cases can be written as text, including one
// made of a single zero byte.
std::uint16_t crcOf(const std::string& text) {
    return crc16Ccitt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Crc16, KnownValues) {
    struct Case {
        std::string input;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0x29B1}, // the algorithm's published check value
        {"", 0xFFFF},          // nothing folded in: the initial value, no final XOR
        {std::string(1, '\0'), 0xE1F0},
        {"A", 0xB915},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crcOf(c.input), c.crc) << "input \"" << c.input << "\"";
}

TEST(Crc16, ContinuesAcrossPieces) {
    const char* text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    // Splits from 0 to 9 include an empty first piece and an empty second piece. Each one must
    // give the same check value as the whole string.
    for (std::size_t split = 0; split <= 9; ++split) {
        std::uint16_t first = crc16Ccitt(bytes, split);
        EXPECT_EQ(crc16Ccitt(bytes + split, 9 - split, first), 0x29B1) << "split " << split;
    }
}

TEST(Crc16, CrcAppendedHighFirstLeavesZero) {
    std::uint8_t block[12] = {14, 0, 1, 0, 2, 0, 'p', 'w', 0, 0};
    // The CRC of the first 10 bytes is stored high byte then low byte. Running the CRC over all 12
    // bytes then gives 0, which is the order expectFramed checks in control blocks.
    std::uint16_t crc = crc16Ccitt(block, 10);
    block[10] = static_cast<std::uint8_t>(crc >> 8);
    block[11] = static_cast<std::uint8_t>(crc);
    EXPECT_EQ(crc16Ccitt(block, 12), 0);
}

} // namespace
