/*
 * Hands out the embedded boot images as fixed views and copies them into sectors read from a zone.
 * Both volume boot images are whole sectors, so the header and the code block are cut from the
 * same image for a type. Only the bytes these views cover are overwritten in the target sector.
 */
#include "disk/bootcode.h"

#include <algorithm>

namespace disk::bootimages {
// Assembled sector images (boot/*.asm, embedded by boot/embed.cmake). The loader image is 446
// bytes, the two boot sector images 512 bytes each.
extern const std::uint8_t kMasterBootLoaderImage[];
extern const std::uint8_t kFat16BootSectorImage[];
extern const std::uint8_t kFat32BootSectorImage[];
} // namespace disk::bootimages

namespace disk {

namespace {

const std::uint8_t* bootSectorImage(FatType type) {
    return type == FatType::Fat16 ? bootimages::kFat16BootSectorImage
                                  : bootimages::kFat32BootSectorImage;
}

} // namespace

std::span<const std::uint8_t, kLoaderSize> masterBootLoader() {
    return std::span<const std::uint8_t, kLoaderSize>(bootimages::kMasterBootLoaderImage,
                                                      kLoaderSize);
}

std::span<const std::uint8_t, kBootHeaderSize> bootHeader(FatType type) {
    return std::span<const std::uint8_t, kBootHeaderSize>(bootSectorImage(type), kBootHeaderSize);
}

std::size_t volumeBootCodeOffset(FatType type) {
    return type == FatType::Fat16 ? kFat16CodeOffset : kFat32CodeOffset;
}

std::span<const std::uint8_t> volumeBootCode(FatType type) {
    const std::size_t offset = volumeBootCodeOffset(type);
    // The length runs from the type's offset to the signature: for FAT16, 510 - 62 = 448 bytes.
    return std::span<const std::uint8_t>(bootSectorImage(type) + offset, kBootCodeEnd - offset);
}

void putMasterBootLoader(Sector& partitionSector) {
    const auto loader = masterBootLoader();
    std::copy(loader.begin(), loader.end(), partitionSector.begin());
}

void putVolumeBootCode(Sector& bootSector, FatType type) {
    const auto header = bootHeader(type);
    // The header covers bytes 0-10 only, so the parameter block from byte 11 up to the code offset
    // is left as read.
    std::copy(header.begin(), header.end(), bootSector.begin());
    const auto code = volumeBootCode(type);
    std::copy(code.begin(), code.end(), bootSector.begin() + volumeBootCodeOffset(type));
}

} // namespace disk
