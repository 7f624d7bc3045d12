#pragma once
// CRC-16/CCITT-FALSE, the check the drive's bridge puts on control and status blocks:
// polynomial 1021h, initial value FFFFh, most significant bit first, no reflection, no final XOR.
#include <cstddef>
#include <cstdint>

namespace device {

inline constexpr std::uint16_t kCrc16Initial = 0xFFFF;

// CRC of `length` bytes, continuing from `crc` (the initial value for a new block).
std::uint16_t crc16Ccitt(const std::uint8_t* data, std::size_t length,
                         std::uint16_t crc = kCrc16Initial);

} // namespace device
