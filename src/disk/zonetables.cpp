#include "disk/zonetables.h"

#include <algorithm>

#include "device/transport.h"
#include "disk/bootsector.h"
#include "disk/fatgeometry.h"
#include "disk/partitionsector.h"

namespace disk {

namespace {

struct ZoneExtent {
    std::uint32_t partitionSector = 0; // the zone's sector 0
    std::uint32_t first = 0;           // the volume's boot sector
    std::uint32_t last = 0;
    std::uint32_t size = 0;
};

ZoneExtent zoneExtent(const device::ZoneLayout& layout, int index) {
    ZoneExtent z;
    z.first = layout.zones[index].firstSector;
    z.last = layout.zones[index].lastSector;
    z.size = layout.sizes[index];
    z.partitionSector = z.first - kVolumeOffset;
    return z;
}

bool zoneCountValid(const device::ZoneLayout& layout) {
    return layout.zoneCount == 1 || layout.zoneCount == 2;
}

// A zone's volume starts 63 sectors after its partition sector; zone 1 at sector 63, zone 2 past
// zone 1's end. A layout that says otherwise would put sectors over the other zone.
bool zonesPlaced(const device::ZoneLayout& layout) {
    const ZoneExtent one = zoneExtent(layout, 0);
    if (one.first != kVolumeOffset || one.last < one.first) {
        return false;
    }
    if (layout.zoneCount == 2) {
        const ZoneExtent two = zoneExtent(layout, 1);
        if (two.first < kVolumeOffset || two.partitionSector != one.last + 1) {
            return false;
        }
    }
    return true;
}

} // namespace

int WriteZoneTables(const device::ZoneLayout& layout, device::DriveContext& drive) {
    if (!zoneCountValid(layout) || !zonesPlaced(layout)) {
        return device::kFailed;
    }
    SectorWriter writer(drive, 2 * static_cast<std::uint64_t>(layout.zoneCount));
    for (int i = 0; i < layout.zoneCount; ++i) {
        const ZoneExtent zone = zoneExtent(layout, i);
        // A second zone without sectors gets no partition entry at all.
        const Sector partition = (i == 1 && zone.size == 0)
                                     ? Sector{}
                                     : BuildPartitionSector(zone.first, zone.last, zone.size);
        if (const int result = writer.write(zone.partitionSector, 1, partition.data());
            result != device::kOk) {
            return result;
        }
        if (zone.size == 0) {
            // No volume: a boot sector there would lie past the end of the disk.
            continue;
        }
        const Sector boot = BuildBootSector(zone.size);
        if (const int result = writer.write(zone.first, 1, boot.data()); result != device::kOk) {
            return result;
        }
    }
    return device::kOk;
}

std::uint32_t zoneStartClearCount(std::uint32_t zoneSize) {
    return 2 * FatLength(zoneSize) + kZoneStartSectors;
}

int ClearZoneStarts(const device::ZoneLayout& layout, device::DriveContext& drive,
                    const ProgressCallback& progress) {
    if (!zoneCountValid(layout) || !zonesPlaced(layout)) {
        return device::kFailed;
    }
    // Zone 1 starts at sector 0 of the disk, zone 2 directly after zone 1's last sector.
    std::uint32_t starts[2] = {0, layout.zones[0].lastSector + 1};
    std::uint32_t counts[2] = {};
    std::uint64_t total = 0;
    for (int i = 0; i < layout.zoneCount; ++i) {
        const std::uint32_t last = layout.zones[i].lastSector;
        const std::uint64_t room =
            last < starts[i] ? 0 : static_cast<std::uint64_t>(last) - starts[i] + 1;
        counts[i] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(zoneStartClearCount(layout.sizes[i]), room));
        total += counts[i];
    }
    SectorWriter writer(drive, total, progress);
    for (int i = 0; i < layout.zoneCount; ++i) {
        if (const int result = writer.writeZeros(starts[i], counts[i]); result != device::kOk) {
            return result;
        }
    }
    return device::kOk;
}

int FormatCurrentZone(device::DriveContext& drive, std::string_view label,
                      const FormatOptions& options) {
    std::uint32_t diskLast = 0;
    std::uint32_t zoneLast = 0;
    if (const int result = device::IdentifyDevice(drive, diskLast, zoneLast);
        result != device::kOk) {
        return result;
    }
    if (zoneLast <= kVolumeOffset) {
        return device::kFailed;
    }
    const std::uint32_t size = zoneLast - (kVolumeOffset - 1);
    // Check what the format needs before the tables are written, so a refused format leaves the
    // zone as it was.
    if (!validVolumeLabel(label) || !fatGeometry(size).fits) {
        return device::kFailed;
    }
    device::ZoneLayout layout{};
    layout.zones[0].firstSector = kVolumeOffset;
    layout.zones[0].lastSector = zoneLast;
    layout.sizes[0] = size;
    layout.zoneCount = 1;
    if (const int result = WriteZoneTables(layout, drive); result != device::kOk) {
        return result;
    }
    return FormatVolume(drive, kVolumeOffset, layout.sizes[0], label, options);
}

} // namespace disk
