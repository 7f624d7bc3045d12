#pragma once
// One 512-byte sector as the disk layout builds it, and the little-endian stores every on-disk
// structure of the drive uses.
#include <array>
#include <cstddef>
#include <cstdint>

namespace disk {

inline constexpr std::uint32_t kSectorSize = 512;

using Sector = std::array<std::uint8_t, kSectorSize>;

inline void putLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint16_t getLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t getLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The signature 55h AAh that closes a partition sector, a boot sector and the FSInfo sector.
inline void putSectorSignature(Sector& sector) {
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

} // namespace disk
