/*
 * Converts names between the forms FAT stores and UTF-8 strings. displayShortName turns the 11 raw
 * bytes into a printable 8.3 name, plainShortName decides whether a name can be stored as 8.3 with
 * only case flags, and makeAlias derives a numeric-tail alias, checking each candidate against the
 * caller's taken predicate. checksum ties long-name entries to their short entry, and toUtf16 and
 * toUtf8 convert between the encodings. Case folding throughout covers ASCII letters only.
 */
#include "platform/fatnames.h"

#include <algorithm>

namespace platform::fatnames {

namespace {

// Bytes outside a-z pass unchanged, so sameName compares non-ASCII bytes exactly.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Characters an 8.3 name may hold (besides letters and digits), in the ASCII range we write.
bool shortChar(char c) {
    if (isLower(c) || isUpper(c) || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// One case per part: all letters lower case, or none.
bool oneCase(std::string_view part, bool& lower) {
    // Digits and punctuation count as neither case: "readme" gives lower true, "README1" lower
    // false, and "ReadMe" fails.
    bool hasLower = std::any_of(part.begin(), part.end(), isLower);
    bool hasUpper = std::any_of(part.begin(), part.end(), isUpper);
    lower = hasLower;
    return !(hasLower && hasUpper);
}

std::string formatShort(const std::string& base, const std::string& ext) {
    return ext.empty() ? base : base + "." + ext;
}

// Space-padded; longer parts are cut to 8 and 3 characters.
ShortName pack(const std::string& base, const std::string& ext) {
    ShortName raw;
    raw.fill(' ');
    std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), raw.begin());
    std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 3), raw.begin() + 8);
    return raw;
}

} // namespace

// Raw "README  TXT" with both case flags displays as "readme.txt"; an empty extension drops the
// dot.
std::string displayShortName(const ShortName& raw, std::uint8_t ntFlags) {
    std::string base(raw.begin(), raw.begin() + 8);
    std::string ext(raw.begin() + 8, raw.end());
    // A first byte of 05h stands for E5h, which marks deleted entries.
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == 0x05)
        base[0] = static_cast<char>(0xE5);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    auto lowerAll = [](std::string& s) {
        for (char& c : s)
            if (isUpper(c))
                c = static_cast<char>(c - 'A' + 'a');
    };
    if (ntFlags & NtLowerBase)
        lowerAll(base);
    if (ntFlags & NtLowerExtension)
        lowerAll(ext);
    return formatShort(base, ext);
}

// "notes.txt" packs as NOTES and TXT with both lower-case flags; "Notes.txt" fails because its
// base mixes case, so it needs long-name entries.
bool plainShortName(const std::string& name, ShortName& raw, std::uint8_t& ntFlags) {
    if (name.empty() || name == "." || name == "..")
        return false;
    auto dot = name.find('.');
    // A second dot makes the name long-only.
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos)
        return false;
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    // A trailing dot, as in "abc.", cannot be expressed as 8.3.
    if (dot != std::string::npos && ext.empty())
        return false;
    if (!std::all_of(base.begin(), base.end(), shortChar) ||
        !std::all_of(ext.begin(), ext.end(), shortChar))
        return false;
    bool lowerBase = false;
    bool lowerExt = false;
    if (!oneCase(base, lowerBase) || !oneCase(ext, lowerExt))
        return false;
    std::string upBase = base;
    std::string upExt = ext;
    std::transform(upBase.begin(), upBase.end(), upBase.begin(), upper);
    std::transform(upExt.begin(), upExt.end(), upExt.begin(), upper);
    raw = pack(upBase, upExt);
    // E5h in the first byte would read as a deleted entry; DOS stores it as 05h. We write ASCII
    // only, so this never arises here.
    ntFlags = static_cast<std::uint8_t>((lowerBase ? NtLowerBase : 0) |
                                        (lowerExt ? NtLowerExtension : 0));
    return true;
}

// Example: "My File.text" drops the space, making "MYFILE.TEXT" and lossy; the extension is cut to
// TEX, and the first free candidate is "MYFILE~1TEX".
bool makeAlias(const std::string& longName, const std::function<bool(const ShortName&)>& taken,
               ShortName& alias) {
    // Basis name: upper case; spaces and leading dots dropped; characters an 8.3 name cannot
    // hold become '_'; base from the part before the last dot (inner dots dropped), at most 8
    // characters; extension from the part after it, at most 3.
    std::string cleaned;
    bool lossy = false;
    for (std::size_t i = 0; i < longName.size(); ++i) {
        char c = longName[i];
        auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            lossy = true;
            continue;
        }
        // Continuation bytes 10xxxxxx are skipped, so a multi-byte character becomes a single '_'.
        if (u >= 0x80) {
            // One '_' for each UTF-8 sequence.
            while (i + 1 < longName.size() &&
                   (static_cast<unsigned char>(longName[i + 1]) & 0xC0) == 0x80)
                ++i;
            cleaned += '_';
            lossy = true;
            continue;
        }
        if (c != '.' && !shortChar(c)) {
            cleaned += '_';
            lossy = true;
            continue;
        }
        cleaned += upper(c);
    }
    // A name of only dots or spaces leaves no basis, and no alias is made.
    std::size_t lead = cleaned.find_first_not_of('.');
    if (lead == std::string::npos)
        return false;
    if (lead > 0)
        lossy = true;
    cleaned.erase(0, lead);
    auto lastDot = cleaned.rfind('.');
    std::string base;
    std::string ext;
    // Only the last dot separates the extension; earlier dots are dropped and mark the alias
    // lossy.
    for (std::size_t i = 0; i < (lastDot == std::string::npos ? cleaned.size() : lastDot); ++i) {
        if (cleaned[i] == '.') {
            lossy = true;
            continue;
        }
        base += cleaned[i];
    }
    if (lastDot != std::string::npos)
        ext = cleaned.substr(lastDot + 1);
    if (base.size() > 8 || ext.size() > 3)
        lossy = true;
    if (ext.size() > 3)
        ext.resize(3);
    if (base.empty())
        base = "_";

    // The basis is used without a tail only when nothing was lost and no entry already holds it.
    if (!lossy && base.size() <= 8) {
        ShortName basis = pack(base, ext);
        if (!taken(basis)) {
            alias = basis;
            return true;
        }
    }
    // The tail widens as n grows: "~10" leaves 5 base characters, "~999999" leaves 1.
    for (unsigned n = 1; n <= 999999; ++n) {
        std::string tail = "~" + std::to_string(n);
        std::string head = base.substr(0, std::min(base.size(), 8 - tail.size()));
        ShortName candidate = pack(head + tail, ext);
        if (!taken(candidate)) {
            alias = candidate;
            return true;
        }
    }
    return false;
}

// Rotates the running sum right by one bit, then adds each of the 11 bytes modulo 256; parse
// compares the result with the value stored in each long-name piece.
std::uint8_t checksum(const ShortName& raw) {
    std::uint8_t sum = 0;
    for (std::uint8_t c : raw)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

// Rejects control characters below 20h, the reserved characters listed, invalid UTF-8, and names
// longer than 255 UTF-16 units.
bool validLongName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return false;
    }
    std::u16string wide;
    return toUtf16(name, wide) && wide.size() <= 255;
}

// Equal byte length is required first, so names differing only in non-ASCII case never match.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// Rejects truncated sequences, overlong forms (below the minimum for their length), surrogate code
// points and values past 10FFFFh; on failure out keeps what was decoded so far. U+1F600 becomes
// D83D DE00.
bool toUtf16(const std::string& utf8, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so that index must be inside the string.
        if (i + extra >= utf8.size() && extra > 0)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(utf8[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return true;
}

// A valid surrogate pair joins back into one code point: D83D DE00 gives U+1F600, written as four
// bytes.
std::string toUtf8(const std::u16string& utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate on disk shows as the replacement character
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace platform::fatnames
