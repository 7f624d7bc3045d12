#pragma once
// Sectors of the zone a drive shows, as a file-system driver reads and writes them. Results are
// Windows error codes (ERROR_SUCCESS on success) as the disk driver would report them.
#include <cstdint>

namespace platform {

class BlockDevice {
public:
    static constexpr std::uint32_t SectorSize = 512;
    virtual ~BlockDevice() = default;
    // count sectors from lba into out (count * 512 bytes).
    virtual std::uint32_t read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) = 0;
    virtual std::uint32_t write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* in) = 0;
};

} // namespace platform
