// Hints between the terminal's UTF-8 and the drive's 40 bytes of code page 1252.
#include <gtest/gtest.h>

#include "cli/hinttext.h"

namespace {

// Each UTF-8 character must become exactly one code page byte, and the 40-byte limit counts bytes
// after conversion. For example, 38 'x' plus two "é" is 42 UTF-8 bytes but only 40 drive bytes, so
// it passes, while 41 'x' is refused. Characters outside the code page, control characters (tab,
// ESC) and malformed or overlong UTF-8 are refused rather than altered.
TEST(HintText, ToTheDriveOneByteACharacter) {
    struct Case {
        std::string utf8;
        std::string bytes; // empty with `refusal` set: refused
        std::string refusal;
    };
    const Case cases[] = {
        {"my pet", "my pet", ""},
        {"caf\xC3\xA9", "caf\xE9", ""}, // é is E9h
        {"\xE2\x82\xAC"
         "5",
         "\x80"
         "5",
         ""},                             // € is 80h
        {"\xC5\x93uvre", "\x9Cuvre", ""}, // œ is 9Ch
        {std::string(40, 'x'), std::string(40, 'x'), ""},
        {std::string(38, 'x') + "\xC3\xA9\xC3\xA9", std::string(38, 'x') + "\xE9\xE9", ""},
        {std::string(41, 'x'), "", "longer than 40"},
        {"\xE6\x97\xA5", "", "cannot be kept by the drive"}, // 日
        {"a\tb", "", "control character"},
        {"a\x1B[31m", "", "control character"},
        {"\xC3", "", "not UTF-8"},
        {"\xC0\xAF", "", "not UTF-8"}, // an overlong "/"
    };
    for (const Case& c : cases) {
        std::string refused;
        // On refusal the result is empty and `refused` holds the reason; on success the reason is
        // not looked at except to explain a failed assertion.
        const std::optional<std::string> bytes = cli::hintForDrive(c.utf8, refused);
        if (c.refusal.empty()) {
            ASSERT_TRUE(bytes.has_value()) << c.utf8 << ": " << refused;
            EXPECT_EQ(*bytes, c.bytes);
        } else {
            EXPECT_FALSE(bytes.has_value()) << c.utf8;
            // The reason is matched as a substring, so each case pins only the words that tell the
            // refusals apart.
            EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
        }
    }
}

TEST(HintText, FromTheDriveWithoutMojibakeOrRawControls) {
    struct Case {
        std::string bytes;
        std::string terminal;
        std::string json;
    };
    const Case cases[] = {
        {"caf\xE9", "caf\xC3\xA9", "\"caf\\u00e9\""},
        {"\x80"
         "5",
         "\xE2\x82\xAC"
         "5",
         "\"\\u20ac5\""},
        {"a\x1B[31mred", "a\\x1B[31mred", "\"a\\u001b[31mred\""},
        {"back\\slash \"q\"", "back\\\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\""},
        {"\x81", "\\x81", "\"\\u0081\""}, // undefined in the code page
        {std::string("two\0hidden", 10), "two", "\"two\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::hintForTerminal(c.bytes), c.terminal);
        EXPECT_EQ(cli::hintForJson(c.bytes), c.json);
    }
}

} // namespace
