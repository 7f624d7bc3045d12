#include "device/controlblock.h"

#include <algorithm>
#include <cstring>

#include "device/crc16.h"

namespace device {
namespace {

void putLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

} // namespace

void copyTextField(std::string_view text, std::uint8_t* field, std::size_t width) {
    std::memset(field, 0, width);
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos)
        end = text.size();
    if (end > 0)
        std::memcpy(field, text.data(), std::min(end, width));
}

bool frameControlBlock(ControlBlock& block, std::uint16_t length, std::uint16_t flags) {
    if (length < 6 || length + 2u > static_cast<unsigned>(kBlockSize))
        return false;
    putLe16(block, length); // 0-1: N, where the CRC starts
    block[2] = 1;           // 2: block format version
    block[3] = 0;           // 3: reserved
    putLe16(block + 4, flags);
    std::uint16_t crc = crc16Ccitt(block, length);
    block[length] = static_cast<std::uint8_t>(crc >> 8); // the bridge reads its CRC high first
    block[length + 1] = static_cast<std::uint8_t>(crc);
    std::memset(block + length + 2, 0, kBlockSize - (length + 2));
    return true;
}

void buildLoginBlock(std::string_view password, ControlBlock& block) {
    std::memset(block, 0, kBlockSize);
    copyTextField(password, block + 6, kPasswordBytes); // 6-13: password
    frameControlBlock(block, 14, kFlagPassword);
}

void buildChangePasswordBlock(std::string_view currentPassword, std::string_view newPassword,
                              std::string_view newHint, ControlBlock& block) {
    std::memset(block, 0, kBlockSize);
    copyTextField(currentPassword, block + 6, kPasswordBytes); // 6-13: current password
    copyTextField(newPassword, block + 14, kPasswordBytes);    // 14-21: new password
    copyTextField(newHint, block + 22, kHintBytes);            // 22-61: new hint
    frameControlBlock(block, 62, kFlagPassword);
}

bool statusBlockValid(const std::uint8_t (&raw)[kBlockSize]) {
    std::uint16_t length = getLe16(raw);
    if (length + 2u > static_cast<unsigned>(kBlockSize))
        return false;
    return crc16Ccitt(raw, length) == getLe16(raw + length); // stored low byte first
}

void parseStatusBlock(const std::uint8_t (&raw)[kBlockSize], StatusBlock& status) {
    StatusBlock parsed;
    std::memcpy(parsed.raw, raw, kBlockSize);
    parsed.crcValid = statusBlockValid(raw);
    if (parsed.crcValid) {
        parsed.failureKind = raw[3];   // 3: failure kind of the last command
        parsed.securePresent = raw[4]; // 4: secure zone present
        parsed.zoneCount = raw[5];     // 5: zones laid out; 0 when never set up
        parsed.locked = getLe16(raw + 6);
    } else {
        parsed.failureKind = kFailureBadStatusBlock;
    }
    // Write-protect and hint are read from the block as it came, like the raw copy itself.
    parsed.writeProtect = getLe16(raw + 8);         // 8-9: write-protect on
    std::memcpy(parsed.hint, raw + 12, kHintBytes); // 12-51: hint, not always terminated
    parsed.hint[kHintBytes] = '\0';
    status = parsed;
}

} // namespace device
