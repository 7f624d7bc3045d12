/*
 * Serves sector reads and writes from an in-memory image with memcpy, after checking that the
 * whole span ends inside the image. An out-of-range request returns ERROR_SECTOR_NOT_FOUND and
 * copies nothing.
 */
#include "platform/blockdevicememory.h"

#include <cstring>

#include "platform/lasterror.h"

namespace platform {

bool MemoryBlockDevice::inRange(std::uint32_t lba, std::uint32_t count) const {
    // The sum and product are done in 64 bits so an lba near 2^32 cannot wrap to a small end that
    // would pass the check. For example, lba 2 with count 3 needs five sectors' bytes to fit in
    // the image.
    std::uint64_t end = (static_cast<std::uint64_t>(lba) + count) * SectorSize;
    return end <= image_.size();
}

std::uint32_t MemoryBlockDevice::read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) {
    if (!inRange(lba, count))
        return ERROR_SECTOR_NOT_FOUND;
    std::memcpy(out, image_.data() + static_cast<std::size_t>(lba) * SectorSize,
                static_cast<std::size_t>(count) * SectorSize);
    return ERROR_SUCCESS;
}

std::uint32_t MemoryBlockDevice::write(std::uint32_t lba, std::uint32_t count,
                                       const std::uint8_t* in) {
    if (!inRange(lba, count))
        return ERROR_SECTOR_NOT_FOUND;
    std::memcpy(image_.data() + static_cast<std::size_t>(lba) * SectorSize, in,
                static_cast<std::size_t>(count) * SectorSize);
    return ERROR_SUCCESS;
}

} // namespace platform
