// The shared parsing of zentrikctl: drive letters, sizes, numbers, options, JSON text.
#include <gtest/gtest.h>

#include "cli/invocation.h"

namespace {

// Letters C through Z are accepted in either case, with at most one trailing colon, and always
// come back upper-case. A and B, extra characters, digits, an empty string and a non-ASCII byte
// are refused.
TEST(Invocation, DriveLetters) {
    struct Case {
        const char* text;
        char letter; // 0: refused
    };
    const Case cases[] = {{"E", 'E'}, {"E:", 'E'}, {"e:", 'E'}, {"e", 'E'}, {"z:", 'Z'},
                          {"C", 'C'}, {"A:", 0},   {"B", 0},    {"E::", 0}, {"E:\\", 0},
                          {"EF", 0},  {"", 0},     {"1", 0},    {":", 0},   {"\xC9", 0}};
    for (const Case& c : cases) {
        char letter = 0;
        EXPECT_EQ(cli::parseLetter(c.text, letter), c.letter != 0) << c.text;
        if (c.letter) {
            EXPECT_EQ(letter, c.letter) << c.text;
        }
    }
}

// Suffixes K, M, G and T are binary multiples in either case, optionally followed by "B" or "iB",
// so "2TB" is 2 << 40. Only whole, non-negative numbers are taken. A value whose byte count
// exceeds 2^64 - 1 fails, both as bare digits and after the multiplier: 17179869184 is 2^34, times
// 2^40 for T.
TEST(Invocation, Sizes) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"512", true, 512},
        {"64M", true, 64ull << 20},
        {"64MiB", true, 64ull << 20},
        {"2g", true, 2ull << 30},
        {"2TB", true, 2ull << 40},
        {"1k", true, 1024},
        {"0", true, 0},
        {"", false, 0},
        {"M", false, 0},
        {"12X", false, 0},
        {"1.5G", false, 0},
        {"-1", false, 0},
        {"99999999999999999999", false, 0},
        {"17179869184T", false, 0}, // 2^64 bytes: does not fit
    };
    for (const Case& c : cases) {
        std::uint64_t bytes = 0;
        EXPECT_EQ(cli::parseSize(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(Invocation, OptionsAndPositionals) {
    // "--size" takes its value from the next argument and "--id" from after "=", and both forms
    // land in the same option table.
    cli::Invocation in("emulate", {"create", "/tmp/x.img", "--size", "2G", "--id=ABC"}, false,
                       false);
    ASSERT_TRUE(in.parse({"size", "id", "firmware"}));
    EXPECT_EQ(in.positional(), (std::vector<std::string>{"create", "/tmp/x.img"}));
    EXPECT_EQ(in.option("size").value_or(""), "2G");
    EXPECT_EQ(in.option("id").value_or(""), "ABC");
    EXPECT_FALSE(in.option("firmware").has_value());

    // A value option at the end with no value, an option not in either list, and a flag written
    // with "=value" each make parse fail.
    cli::Invocation missing("emulate", {"create", "--size"}, false, false);
    EXPECT_FALSE(missing.parse({"size"}));
    cli::Invocation unknown("status", {"E:", "--colour"}, false, false);
    EXPECT_FALSE(unknown.parse({}));
    cli::Invocation flagWithValue("emulate", {"--clear=1"}, false, false);
    // The second list names options that take no value.
    EXPECT_FALSE(flagWithValue.parse({}, {"clear"}));
}

TEST(Invocation, JsonStrings) {
    EXPECT_EQ(cli::jsonString("plain"), "\"plain\"");
    EXPECT_EQ(cli::jsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
    EXPECT_EQ(cli::jsonString(std::string("\x01\n\x7F\xE9", 4)), "\"\\u0001\\n\\u007f\\u00e9\"");
}

} // namespace
