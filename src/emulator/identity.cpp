#include "emulator/identity.h"

#include <cstring>

namespace emulator {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

void putText(std::uint8_t* out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
}

// ATA strings: space-padded, the two bytes of each 16-bit word swapped.
void putAtaText(std::uint8_t* out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; i += 2) {
        out[i] = i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : ' ';
        out[i + 1] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
}

void putLe16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace

bool validFirmware(const std::string& v) {
    return v.size() == 8 && digit(v[0]) && v[1] == '.' && digit(v[2]) && digit(v[3]) &&
           v[4] == '.' && digit(v[5]) && digit(v[6]) && digit(v[7]);
}

bool validDriveId(const std::string& id) {
    if (id.empty() || id.size() > 10) {
        return false;
    }
    for (char c : id) {
        if (c <= 0x20 || c > 0x7E || c == '=') {
            return false;
        }
    }
    return true;
}

void buildInquiry(std::uint8_t (&out)[36]) {
    std::memset(out, 0, sizeof out);
    out[0] = 0x00; // direct-access block device
    out[1] = 0x80; // removable medium
    out[2] = 0x02; // SCSI-2
    out[3] = 0x02; // response data format 2
    out[4] = 31;   // additional length: bytes 5-35 follow
    putText(out + 8, kVendorId, 8);
    putText(out + 16, kProductId, 16);
    putText(out + 32, kProductRevision, 4);
}

void buildBridgeIdentity(const DriveState& state, std::uint8_t (&out)[512]) {
    std::memset(out, 0, sizeof out);
    putText(out + 0, "VELMO BRIDGE", 12); // 0-11: bridge family
    // 20-27: firmware version "X.YY.ZZZ"; digits at 20, 22-23 and 25-27.
    std::memcpy(out + 20, state.firmware.data(),
                state.firmware.size() < 8 ? state.firmware.size() : 8);
    // 32-55: the product text.
    std::memcpy(out + 32, kProductText, std::strlen(kProductText));
    // 64-73: the drive id, zero-padded.
    std::memcpy(out + 64, state.driveId.data(),
                state.driveId.size() < 10 ? state.driveId.size() : 10);
}

void buildIdentifyDevice(const DriveState& state, std::uint32_t zoneSectors,
                         std::uint8_t (&out)[512]) {
    std::memset(out, 0, sizeof out);
    std::uint32_t diskSectors = static_cast<std::uint32_t>(state.sectors);
    putLe16(out + 0, 0x0040);                         // word 0: fixed disk
    putLe16(out + 2, 16383);                          // word 1: cylinders (CHS limit)
    putLe16(out + 6, 16);                             // word 3: heads
    putLe16(out + 12, 63);                            // word 6: sectors per track
    putAtaText(out + 20, "CVK3" + state.driveId, 20); // words 10-19: serial number
    putAtaText(out + 46, kDiskFirmware, 8);           // words 23-26: firmware revision
    putAtaText(out + 54, kDiskModel, 40);             // words 27-46: model number
    putLe16(out + 98, 0x0300);                        // word 49: LBA and DMA supported
    putLe16(out + 106, 0x0007);                       // word 53: words 54-58, 64-70, 88 valid
    putLe32(out + 114, zoneSectors);                  // words 57-58: the zone shown, in sectors
    putLe32(out + 120, diskSectors < 0x0FFFFFFF ? diskSectors : 0x0FFFFFFF); // words 60-61
    putLe16(out + 166, 0x0400);      // word 83: 48-bit addressing
    putLe16(out + 176, 0x203F);      // word 88: UDMA 0-5, mode 5 selected
    putLe32(out + 200, diskSectors); // words 100-103: 48-bit sector count
    putLe32(out + 262, diskSectors); // words 131-132: the whole disk, in sectors
}

void buildSmartData(const DriveState& state, std::uint8_t (&out)[512]) {
    std::memset(out, 0, sizeof out);
    putLe16(out + 0, 0x0010); // revision
    struct Attribute {
        std::uint8_t id;
        std::uint16_t flags;
        std::uint8_t current;
        std::uint8_t worst;
        std::uint8_t raw[6];
    };
    const std::uint32_t cycles = state.powerCycles;
    const Attribute table[30] = {
        {1, 0x000F, 100, 99, {0, 0, 0, 0, 0, 0}},      // 0: raw read error rate
        {3, 0x0003, 97, 97, {0x2C, 0x06, 0, 0, 0, 0}}, // 1: spin-up time
        {4, 0x0032, 99, 99, {std::uint8_t(cycles), std::uint8_t(cycles >> 8), 0, 0, 0, 0}},
        {5, 0x0033, 100, 100, {0, 0, 0, 0, 0, 0}},     // 3: reallocated sectors
        {7, 0x000F, 88, 60, {0x31, 0x2A, 0, 0, 0, 0}}, // 4: seek error rate
        {9, 0x0032, 98, 98, {0x6B, 0x02, 0, 0, 0, 0}}, // 5: power-on hours
        {10, 0x0013, 100, 100, {0, 0, 0, 0, 0, 0}},    // 6: spin retry count
        {12, 0x0032, 99, 99, {std::uint8_t(cycles), std::uint8_t(cycles >> 8), 0, 0, 0, 0}},
        {191, 0x0032, 100, 100, {0, 0, 0, 0, 0, 0}},     // 8: G-sense error rate
        {193, 0x0032, 96, 96, {0x8E, 0x10, 0, 0, 0, 0}}, // 9: load/unload cycle count
        // 10: temperature; raw bytes 0, 2 and 4: current, lowest, highest in degrees Celsius.
        {194, 0x0022, 36, 49, {36, 0, 18, 0, 49, 0}},
        {196, 0x0032, 100, 100, {0, 0, 0, 0, 0, 0}},       // 11: reallocation events
        {197, 0x0012, 100, 100, {0, 0, 0, 0, 0, 0}},       // 12: pending sectors
        {198, 0x0010, 100, 100, {0, 0, 0, 0, 0, 0}},       // 13: offline uncorrectable
        {199, 0x003E, 200, 200, {0, 0, 0, 0, 0, 0}},       // 14: UDMA CRC error count
        {200, 0x000A, 100, 100, {0, 0, 0, 0, 0, 0}},       // 15: multi-zone error rate
        {220, 0x0002, 100, 100, {0, 0, 0, 0, 0, 0}},       // 16: disk shift
        {222, 0x0032, 98, 98, {0x51, 0x02, 0, 0, 0, 0}},   // 17: loaded hours
        {223, 0x0032, 100, 100, {0, 0, 0, 0, 0, 0}},       // 18: load retry count
        {224, 0x0022, 100, 100, {0, 0, 0, 0, 0, 0}},       // 19: load friction
        {226, 0x0026, 100, 100, {0x9A, 0x00, 0, 0, 0, 0}}, // 20: load-in time
        {240, 0x0001, 100, 100, {0, 0, 0, 0, 0, 0}},       // 21: head flying hours
        // 22-29: unused slots, all zero.
    };
    for (int n = 0; n < 30; ++n) {
        const Attribute& a = table[n];
        std::uint8_t* e = out + 2 + 12 * n; // entry n: 12 bytes from offset 2
        e[0] = a.id;
        putLe16(e + 1, a.flags);
        e[3] = a.current;
        e[4] = a.worst;
        std::memcpy(e + 5, a.raw, 6);
    }
    out[362] = 0x82;            // offline data collection status: completed
    putLe16(out + 364, 0x0000); // self-test execution status: none failed
}

void buildBridgeQuery(const DriveState& state, std::uint8_t (&out)[11]) {
    std::memset(out, 0, sizeof out);
    // The firmware version text "X.YY.ZZZ", zero-padded.
    std::memcpy(out, state.firmware.data(), state.firmware.size() < 8 ? state.firmware.size() : 8);
}

} // namespace emulator
