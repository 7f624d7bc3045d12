#include "disk/fatvolume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "device/commands.h"
#include "device/discovery.h"
#include "device/transport.h"
#include "disk/bootsector.h"
#include "disk/fatgeometry.h"
#include "disk/sector.h"

namespace disk {

namespace {

// The directory entry that names the volume: the label as an 11-byte name with the volume-label
// attribute, no cluster, no size.
std::array<std::uint8_t, 32> volumeLabelEntry(std::string_view label,
                                              const FormatOptions& options) {
    std::array<std::uint8_t, 32> entry{};
    std::memset(entry.data(), ' ', kVolumeLabelLength);
    std::memcpy(entry.data(), label.data(), std::min(label.size(), kVolumeLabelLength));
    // Attribute: volume label.
    entry[11] = 0x08;
    // Last write time and date; creation and access fields stay zero.
    putLe16(&entry[22], options.labelTime);
    putLe16(&entry[24], options.labelDate);
    return entry;
}

bool hasLabel(std::string_view label) {
    return label.find_first_not_of(' ') != std::string_view::npos;
}

// The boot sector read back has to be the one the zone tables wrote for this size: one that is not
// ours, or laid out for another size, would send the FAT writes to the wrong sectors or give a
// volume whose FAT does not cover its clusters.
bool matchesLayout(const Sector& boot, const FatGeometry& g) {
    const std::uint32_t fatLength =
        g.type == FatType::Fat16 ? getLe16(&boot[22]) : getLe32(&boot[36]);
    return getLe16(&boot[11]) == kSectorSize && boot[13] == g.sectorsPerCluster &&
           getLe16(&boot[14]) == g.reservedSectors && fatLength == g.fatLength &&
           getLe32(&boot[32]) == g.volumeSectors;
}

} // namespace

bool validVolumeLabel(std::string_view label) {
    if (label.size() > kVolumeLabelLength) {
        return false;
    }
    if (!label.empty() && label.front() == ' ') {
        return false;
    }
    constexpr std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return std::all_of(label.begin(), label.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && forbidden.find(c) == std::string_view::npos;
    });
}

int FormatVolume(device::DriveContext& drive, std::uint32_t volumeStart, std::uint32_t zoneSize,
                 std::string_view label, const FormatOptions& options) {
    if (!validVolumeLabel(label)) {
        return device::kFailed;
    }
    const FatGeometry g = fatGeometry(zoneSize);
    if (static_cast<std::uint64_t>(volumeStart) + zoneSize - 1 > 0xFFFFFFFFull || !g.fits) {
        return device::kFailed;
    }
    const FatType type = g.type;

    Sector boot{};
    if (const int result = device::Read10(drive, volumeStart, 1, boot.data());
        result != device::kOk) {
        return result;
    }
    if (!matchesLayout(boot, g)) {
        return device::kFailed;
    }
    const std::uint32_t rootSectors = g.rootSectors;
    const std::uint32_t firstFat = volumeStart + g.reservedSectors;
    const std::uint32_t root = firstFat + 2 * g.fatLength;
    // The zeros after the root directory stop at the end of the volume: past it lies the next
    // zone's partition sector.
    const std::uint32_t rootEnd = root + rootSectors - volumeStart;
    const std::uint32_t cleared = std::min(kSectorsClearedAfterRoot, zoneSize - rootEnd);

    const std::uint64_t bootWrites = type == FatType::Fat16 ? 1 : 6;
    SectorWriter writer(
        drive, bootWrites + 2 * static_cast<std::uint64_t>(g.fatLength) + rootSectors + cleared,
        options.progress);

    putJump(boot, type);
    if (hasLabel(label)) {
        putVolumeLabel(boot, type, label);
    }
    if (type == FatType::Fat16) {
        if (const int result = writer.write(volumeStart, 1, boot.data()); result != device::kOk) {
            return result;
        }
    } else {
        // Boot sector, FSInfo and the third boot sector (empty but signed), then the same three
        // as the backup that FAT drivers fall back on.
        std::vector<std::uint8_t> image(3 * kSectorSize, 0);
        std::copy(boot.begin(), boot.end(), image.begin());
        // A fresh FAT is empty but for the root directory's cluster 2, so its free count is
        // known exactly: written down, no driver has to read a FAT of up to 2 GB to learn it.
        const Sector fsInfo = BuildFsInfoSector(g.clusterCount - 1, 3);
        std::copy(fsInfo.begin(), fsInfo.end(), image.begin() + kSectorSize);
        image[3 * kSectorSize - 2] = 0x55;
        image[3 * kSectorSize - 1] = 0xAA;
        if (const int result = writer.write(volumeStart, 3, image.data()); result != device::kOk) {
            return result;
        }
        if (const int result = writer.write(volumeStart + kFat32BackupBootSector, 3, image.data());
            result != device::kOk) {
            return result;
        }
    }

    // A fresh handle after the boot sector changed, so the host sees the new volume.
    device::CloseDevice(drive);
    device::OpenDevice(drive);

    std::array<std::uint8_t, 12> fatStart{};
    const std::size_t fatStartLength = putFirstFatEntries(fatStart.data(), type);
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        if (const int result = writer.writeZeros(firstFat + copy * g.fatLength, g.fatLength,
                                                 std::span(fatStart.data(), fatStartLength));
            result != device::kOk) {
            return result;
        }
    }

    std::span<const std::uint8_t> rootStart;
    std::array<std::uint8_t, 32> labelEntry{};
    if (hasLabel(label)) {
        labelEntry = volumeLabelEntry(label, options);
        rootStart = labelEntry;
    }
    if (const int result = writer.writeZeros(root, rootSectors, rootStart); result != device::kOk) {
        return result;
    }
    return writer.writeZeros(root + rootSectors, cleared);
}

} // namespace disk
