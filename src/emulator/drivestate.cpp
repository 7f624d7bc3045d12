/*
 * Turns a DriveState into a text file and back: a fixed first line, then one key=value line per
 * field, with '#' lines as section headings. serialize always writes every key. parse first
 * collects all key=value lines into a map, then reads each field from it with range checks into a
 * local copy, so the caller's state changes only when the whole text is accepted. Unknown keys are
 * ignored, a repeated key keeps its last value, and a missing key or a line without '=' rejects
 * the text.
 */
#include "emulator/drivestate.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace emulator {

namespace {

// parse compares the first line with this exactly, so any other header line refuses the text.
constexpr const char* kMagic = "zentrik-emulated-drive 1";

// Writes two lowercase hex digits per byte, high nibble first, so a 16-byte salt becomes 32
// characters.
template <std::size_t N> std::string toHex(const std::array<std::uint8_t, N>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Only lowercase digits are accepted, matching what toHex writes.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Needs exactly two characters per byte. Any other length or any bad digit returns false, possibly
// after part of out was already written.
template <std::size_t N> bool fromHex(const std::string& text, std::array<std::uint8_t, N>& out) {
    if (text.size() != 2 * N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        int hi = hexDigit(text[2 * i]);
        int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Accepts plain decimal only: no sign, no blanks, not empty and at most 20 characters. A value
// above max is refused, and out is then left unchanged.
bool toNumber(const std::string& text, std::uint64_t& out, std::uint64_t max) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (next < value) {
            return false;
        }
        value = next;
    }
    if (value > max) {
        return false;
    }
    out = value;
    return true;
}

// Text values are kept printable: the identity strings allow letters, digits, '.', '-' and ' '.
bool plainText(const std::string& text) {
    // A control character, the line break included, would split a serialized line. Bytes above 7Eh
    // and '=' are refused as well.
    for (char c : text) {
        if (c < 0x20 || c > 0x7E || c == '=') {
            return false;
        }
    }
    return true;
}

} // namespace

// Clears only the fields a power cycle resets; persistent fields and test settings stay as they
// are.
void DriveState::resetSession() {
    loggedIn = false;
    wrongPasswords = 0;
    mediaOffline = false;
    layoutPending = false;
    erasePrepared = false;
    lastFailure = 0;
}

std::string serialize(const DriveState& s) {
    std::ostringstream out;
    out << kMagic << "\n";
    out << "# the drive\n";
    out << "sectors=" << s.sectors << "\n";
    out << "firmware=" << s.firmware << "\n";
    out << "driveId=" << s.driveId << "\n";
    // Single-byte fields are printed through unsigned so they appear as numbers, not as
    // characters.
    out << "zoneCount=" << unsigned(s.zoneCount) << "\n";
    out << "securePresent=" << (s.securePresent ? 1 : 0) << "\n";
    out << "zone1First=" << s.zone1.first << "\n";
    out << "zone1Last=" << s.zone1.last << "\n";
    out << "zone2First=" << s.zone2.first << "\n";
    out << "zone2Last=" << s.zone2.last << "\n";
    out << "salt=" << toHex(s.salt) << "\n";
    out << "verifier=" << toHex(s.verifier) << "\n";
    out << "hint=" << toHex(s.hint) << "\n";
    out << "writeProtect=" << (s.writeProtect ? 1 : 0) << "\n";
    out << "powerCycles=" << s.powerCycles << "\n";
    out << "# until the drive is unplugged\n";
    out << "loggedIn=" << (s.loggedIn ? 1 : 0) << "\n";
    out << "wrongPasswords=" << s.wrongPasswords << "\n";
    out << "mediaOffline=" << (s.mediaOffline ? 1 : 0) << "\n";
    out << "layoutPending=" << (s.layoutPending ? 1 : 0) << "\n";
    out << "erasePrepared=" << (s.erasePrepared ? 1 : 0) << "\n";
    out << "lastFailure=" << unsigned(s.lastFailure) << "\n";
    out << "# test settings\n";
    out << "eraseMs=" << s.eraseMs << "\n";
    out << "noAnswerCount=" << s.faults.noAnswerCount << "\n";
    out << "noAnswerMs=" << s.faults.noAnswerMs << "\n";
    out << "checkConditionId=" << unsigned(s.faults.checkConditionId) << "\n";
    out << "checkConditionCount=" << s.faults.checkConditionCount << "\n";
    out << "shortTransferCount=" << s.faults.shortTransferCount << "\n";
    // An unset sector is written as none, which parse reads back as no fault.
    out << "failWriteSector="
        << (s.faults.failWriteSector ? std::to_string(*s.faults.failWriteSector) : "none") << "\n";
    return out.str();
}

bool parse(const std::string& text, DriveState& state) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) {
        return false;
    }
    std::map<std::string, std::string> values;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    DriveState s;
    std::uint64_t n = 0;
    // The helpers below all share n, and each copies it into its field right after its own lookup.
    auto number = [&](const char* key, std::uint64_t max) {
        auto it = values.find(key);
        return it != values.end() && toNumber(it->second, n, max);
    };
    auto u32 = [&](const char* key, std::uint32_t& out) {
        if (!number(key, 0xFFFFFFFFu)) {
            return false;
        }
        out = static_cast<std::uint32_t>(n);
        return true;
    };
    auto u8 = [&](const char* key, std::uint8_t& out) {
        if (!number(key, 0xFF)) {
            return false;
        }
        out = static_cast<std::uint8_t>(n);
        return true;
    };
    auto flag = [&](const char* key, bool& out) {
        if (!number(key, 1)) {
            return false;
        }
        out = n != 0;
        return true;
    };
    auto text_ = [&](const char* key, std::string& out, std::size_t max) {
        auto it = values.find(key);
        if (it == values.end() || it->second.size() > max || !plainText(it->second)) {
            return false;
        }
        out = it->second;
        return true;
    };
    // Zero sectors is refused because diskLast subtracts one. The FFFFFFFFh cap keeps diskLast
    // within 32 bits.
    if (!number("sectors", 0xFFFFFFFFull) || n == 0) {
        return false;
    }
    s.sectors = n;
    // The chain stops at the first missing or out-of-range field. values[...] on an absent hex key
    // inserts an empty string, whose length then fails fromHex.
    bool ok = text_("firmware", s.firmware, 8) && text_("driveId", s.driveId, 10) &&
              u8("zoneCount", s.zoneCount) && flag("securePresent", s.securePresent) &&
              u32("zone1First", s.zone1.first) && u32("zone1Last", s.zone1.last) &&
              u32("zone2First", s.zone2.first) && u32("zone2Last", s.zone2.last) &&
              fromHex(values["salt"], s.salt) && fromHex(values["verifier"], s.verifier) &&
              fromHex(values["hint"], s.hint) && flag("writeProtect", s.writeProtect) &&
              u32("powerCycles", s.powerCycles) && flag("loggedIn", s.loggedIn) &&
              u32("wrongPasswords", s.wrongPasswords) && flag("mediaOffline", s.mediaOffline) &&
              flag("layoutPending", s.layoutPending) && flag("erasePrepared", s.erasePrepared) &&
              u8("lastFailure", s.lastFailure) && u32("eraseMs", s.eraseMs) &&
              u32("noAnswerCount", s.faults.noAnswerCount) &&
              u32("noAnswerMs", s.faults.noAnswerMs) &&
              u8("checkConditionId", s.faults.checkConditionId) &&
              u32("checkConditionCount", s.faults.checkConditionCount) &&
              u32("shortTransferCount", s.faults.shortTransferCount);
    if (!ok) {
        return false;
    }
    auto fw = values.find("failWriteSector");
    if (fw == values.end()) {
        return false;
    }
    // The text none keeps failWriteSector empty; any other text must be a 32-bit number.
    if (fw->second != "none") {
        std::uint32_t sector = 0;
        if (!u32("failWriteSector", sector)) {
            return false;
        }
        s.faults.failWriteSector = sector;
    }
    // Zones must lie on the disk, or the drive would address past its end.
    if (s.zoneCount > 2 ||
        (s.zoneCount >= 1 && (s.zone1.last >= s.sectors || s.zone1.first > s.zone1.last)) ||
        (s.zoneCount == 2 && (s.zone2.last >= s.sectors || s.zone2.first > s.zone2.last ||
                              s.zone2.first <= s.zone1.last + 1ull))) {
        // The text is also refused when zone 2 does not start at least two sectors past zone 1's
        // end: with zone1.last 999, zone2.first must be 1001 or more. The 1ull sum cannot wrap at
        // FFFFFFFFh, and a zoneCount of 0 skips every zone check.
        return false;
    }
    // The caller's state is replaced only here, after every check has passed.
    state = s;
    return true;
}

} // namespace emulator
