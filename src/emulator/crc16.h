#pragma once
// CRC-16 of the drive's control and status blocks: polynomial 1021h, initial value FFFFh, most
// significant bit first, no reflection, no final XOR.
#include <cstddef>
#include <cstdint>

namespace emulator {

std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

} // namespace emulator
