#pragma once
// A zone held in memory: the image a fuzz run or a unit test hands the FAT view directly.
#include <vector>

#include "platform/blockdevice.h"

namespace platform {

class MemoryBlockDevice : public BlockDevice {
public:
    explicit MemoryBlockDevice(std::vector<std::uint8_t> image) : image_(std::move(image)) {}
    std::uint32_t read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override;
    std::uint32_t write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* in) override;
    const std::vector<std::uint8_t>& image() const { return image_; }

private:
    bool inRange(std::uint32_t lba, std::uint32_t count) const;
    std::vector<std::uint8_t> image_;
};

} // namespace platform
