#pragma once
// Lays the zones of the drive out on disk: each zone's partition sector and the boot sector of its
// volume, the clearing of each zone's start before a new layout, and the format of the zone the
// drive shows now.
#include <cstdint>
#include <string_view>

#include "device/commands.h"
#include "device/drivecontext.h"
#include "disk/fatvolume.h"
#include "disk/sectorwriter.h"

namespace disk {

// Sectors cleared at a zone's start besides its two FATs: the partition sector, the 62-sector gap
// and the 32 reserved sectors of a FAT32 volume.
inline constexpr std::uint32_t kZoneStartSectors = 95;

// Writes, for each zone of the layout in order, its partition sector (zone 1 at sector 0, zone 2
// directly after zone 1's last sector) and its volume's boot sector (63 sectors later). A second
// zone of size 0 gets an all-zero partition sector and no boot sector. Returns 0, -1 for a layout
// without 1 or 2 zones or whose zones do not lie where the layout says, or the first failing
// write's result.
int WriteZoneTables(const device::ZoneLayout& layout, device::DriveContext& drive);

// Zero sectors written at a zone's start: both FATs of a volume of `zoneSize` plus the zone-start
// sectors, as a full 32-bit count.
std::uint32_t zoneStartClearCount(std::uint32_t zoneSize);

// Writes zeros over each zone's partition sector, gap, reserved area and both FATs, never past the
// zone's last sector. Returns -1 when the layout holds no zone, else 0 or the first failing write.
int ClearZoneStarts(const device::ZoneLayout& layout, device::DriveContext& drive,
                    const ProgressCallback& progress = {});

// Lays out and formats the zone the drive shows now as one volume from sector 63 to the zone's
// last sector (from IDENTIFY DEVICE) with the given label. Returns 0 or the first failure.
int FormatCurrentZone(device::DriveContext& drive, std::string_view label = kPublicLabel,
                      const FormatOptions& options = {});

} // namespace disk
