/*
 * Converts a drive's hint between UTF-8 text and the single bytes of code page 1252 that the drive
 * keeps. hintForDrive decodes the user's UTF-8 one character at a time with nextCharacter and
 * turns each character into one byte, refusing control characters, characters the code page lacks
 * and hints that are too long. hintForTerminal and hintForJson go the other way: they read the
 * bytes up to the first zero through characterOf and write the characters, escaping what cannot be
 * shown as it is. Both directions use kHighBlock, so a byte read back gives the character that was
 * written.
 */
#include "cli/hinttext.h"

#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

// Code page 1252 at 80h-9Fh (0: undefined); every other byte is the character of its value.
constexpr char32_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character a byte stands for; 0 for a byte the code page leaves undefined.
char32_t characterOf(unsigned char byte) {
    // Only 0x80 to 0x9F need the table; every other byte equals its Unicode value, so 0xE9 is
    // U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? kHighBlock[byte - 0x80] : char32_t{byte};
}

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Writes at most three bytes, which is enough for every value characterOf gives; 0xE9, for
// example, becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Cuts at the first zero byte; when there is none, find gives npos and the whole string is kept.
std::string upToZero(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// The next character of UTF-8 text at `at`, moving past it; nothing for a malformed sequence.
std::optional<char32_t> nextCharacter(const std::string& text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4; a continuation byte (10xxxxxx) or 0xF8 and up gives 0.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || at + length > text.size()) {
        return std::nullopt;
    }
    // Keeps only the lead byte's payload bits (0x1F for length 2, 0x0F for 3, 0x07 for 4). For C3
    // A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, which is below 0x80, so it is refused as overlong.
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt; // overlong or not a character
    }
    at += static_cast<std::size_t>(length);
    return c;
}

} // namespace

// Returns the drive's bytes, or nothing with refused set to the reason; an empty text gives an
// empty string.
std::optional<std::string> hintForDrive(const std::string& utf8, std::string& refused) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> c = nextCharacter(utf8, at);
        if (!c) {
            refused = "the hint is not UTF-8 text";
            return std::nullopt;
        }
        if (isControl(*c)) {
            refused = "the hint holds a control character";
            return std::nullopt;
        }
        int byte = -1;
        // Characters below 0x80 and from 0xA0 to 0xFF keep their value as the byte. Any other
        // character, including U+0080 to U+009F, must appear in kHighBlock.
        if (*c < 0x80 || (*c >= 0xA0 && *c <= 0xFF)) {
            byte = static_cast<int>(*c);
        } else {
            for (int i = 0; i < 32; ++i) {
                if (kHighBlock[i] == *c) {
                    byte = 0x80 + i;
                }
            }
        }
        if (byte < 0) {
            // The message quotes the refused character's own UTF-8 bytes, taken from start to at.
            refused = "the hint's character '" + utf8.substr(start, at - start) +
                      "' cannot be kept by the drive (it takes the Windows Western European "
                      "characters)";
            return std::nullopt;
        }
        bytes += static_cast<char>(byte);
    }
    // Each character became one byte, so the byte count is the character count.
    if (bytes.size() > kHintBytes) {
        refused = "the hint is longer than 40 characters";
        return std::nullopt;
    }
    return bytes;
}

std::string hintForTerminal(const std::string& bytes) {
    std::string out;
    // Undefined and control bytes are written as \xNN and a backslash as \\, so an escape cannot
    // be mistaken for text and no control byte reaches the terminal.
    for (unsigned char byte : upToZero(bytes)) {
        const char32_t c = characterOf(byte);
        if (c == 0 || isControl(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string hintForJson(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char byte : upToZero(bytes)) {
        char32_t c = characterOf(byte);
        if (c == 0) {
            c = byte; // undefined in the code page: the character of the byte's value
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x7F && !isControl(c)) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out + "\"";
}

} // namespace cli
