#include "device/zonelayoutbuilder.h"

#include <cstring>
#include <string.h> // explicit_bzero

namespace device {
namespace {

void putLe32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t getLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// A 56-byte zone descriptor: first sector - 63 and last sector, each XOR its mask word, then
// the password (8) and hint (40) fields.
void writeDescriptor(std::uint8_t* at, std::uint32_t first, std::uint32_t last,
                     std::uint32_t firstMask, std::uint32_t lastMask, const std::uint8_t* password,
                     std::string_view hint) {
    putLe32(at, (first - kZoneStart) ^ firstMask);
    putLe32(at + 4, last ^ lastMask);
    if (password)
        std::memcpy(at + 8, password, kPasswordBytes);
    copyTextField(hint, at + 16, kHintBytes);
}

} // namespace

std::int64_t publicLastSector(std::uint32_t publicMb, LayoutVariant variant) {
    const std::int64_t end = std::int64_t{publicMb} * kSectorsPerMb + kZoneStart; // P x 2048 + 63
    if (end % kCylinderSectors == 0)
        return end - 1;
    const std::int64_t cylinderStart = end / kCylinderSectors * kCylinderSectors;
    if (variant == LayoutVariant::MainWindow)
        return cylinderStart + kCylinderSectors - 1;
    return cylinderStart - 1; // -1 when zone 1 would not reach the first cylinder's end
}

ZoneLayoutResult buildZoneLayout(const ZoneRequest& request, ZoneLayout& layout,
                                 ControlBlock& block) {
    std::memset(&layout, 0, sizeof layout);
    std::memset(block, 0, kBlockSize);
    const std::uint32_t disk = request.diskLastSector;

    if (!request.secureZone) {
        if (disk < kZoneStart)
            return ZoneLayoutResult::DiskTooSmall;
        layout.zones[0].firstSector = kZoneStart;
        layout.zones[0].lastSector = disk;
        layout.sizes[0] = disk - (kZoneStart - 1);
        layout.zoneCount = 1;
        layout.secureFlag = 0;
        writeDescriptor(block + 6, kZoneStart, disk, kTagWord1, kTagWord2, nullptr, {});
        frameControlBlock(block, 62, 0);
        return ZoneLayoutResult::Ok;
    }

    const std::int64_t last = publicLastSector(request.publicMb, request.variant);
    if (last < kZoneStart)
        return ZoneLayoutResult::PublicZoneEmpty;
    // Zone 2 needs its 63-sector head and at least one sector of its own before the disk ends.
    if (last + 64 > std::int64_t{disk})
        return ZoneLayoutResult::PublicZoneTooLarge;
    const auto publicLast = static_cast<std::uint32_t>(last);
    const std::uint32_t secureFirst = publicLast + 64;

    std::uint8_t password[kPasswordBytes];
    copyTextField(request.password, password, kPasswordBytes);

    layout.zones[0].firstSector = kZoneStart;
    layout.zones[0].lastSector = publicLast;
    layout.zones[1].firstSector = secureFirst;
    layout.zones[1].lastSector = disk;
    std::memcpy(layout.zones[1].password, password, kPasswordBytes);
    layout.sizes[0] = publicLast - (kZoneStart - 1);
    layout.sizes[1] = disk - secureFirst + 1;
    layout.zoneCount = 2;
    layout.secureFlag = 1;

    // Descriptor 1 at 6-61 masked with the tag words; descriptor 2 at 62-117 masked with the
    // password's two halves, so the bounds only check with the right password.
    writeDescriptor(block + 6, kZoneStart, publicLast, kTagWord1, kTagWord2, nullptr, {});
    writeDescriptor(block + 62, secureFirst, disk, getLe32(password), getLe32(password + 4),
                    password, request.hint);
    frameControlBlock(block, 118, kFlagPassword);
    explicit_bzero(password, sizeof password);
    return ZoneLayoutResult::Ok;
}

} // namespace device
