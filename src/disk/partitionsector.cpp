#include "disk/partitionsector.h"

#include "disk/fatgeometry.h"

namespace disk {

ChsAddress encodeChs(std::uint32_t sector) {
    const std::uint32_t track = sector / kChsSectorsPerTrack;
    const std::uint32_t sectorInTrack = sector % kChsSectorsPerTrack + 1;
    const std::uint32_t head = track % kChsHeads;
    // Ten cylinder bits are all an entry holds; past cylinder 1023 the value wraps, and systems
    // that address such disks use the LBA fields instead.
    const std::uint32_t cylinder = (track / kChsHeads) & 0x3FF;
    ChsAddress chs;
    chs.head = static_cast<std::uint8_t>(head);
    chs.sectorAndCylinderHigh = static_cast<std::uint8_t>(sectorInTrack | ((cylinder >> 8) << 6));
    chs.cylinderLow = static_cast<std::uint8_t>(cylinder);
    return chs;
}

std::uint8_t partitionType(std::uint32_t zoneSize) {
    return IsFat16(zoneSize) ? kPartitionFat16Lba : kPartitionFat32Lba;
}

Sector BuildPartitionSector(std::uint32_t first, std::uint32_t last, std::uint32_t size) {
    Sector sector{};
    // Bytes 0-445 stay zero: the boot code area, filled only when the drive is made bootable.
    std::uint8_t* entry = sector.data() + kPartitionEntryOffset;
    // Active: the only partition of the zone is the one a BIOS boots from.
    entry[0] = 0x80;
    const ChsAddress start = encodeChs(first);
    entry[1] = start.head;
    entry[2] = start.sectorAndCylinderHigh;
    entry[3] = start.cylinderLow;
    // FAT16 or FAT32, both in their LBA variants, chosen exactly as the volume itself is.
    entry[4] = partitionType(size);
    const ChsAddress end = encodeChs(last);
    entry[5] = end.head;
    entry[6] = end.sectorAndCylinderHigh;
    entry[7] = end.cylinderLow;
    // The volume's first sector counted from this partition sector, which is the zone's
    // sector 0 when the drive shows the zone on its own.
    putLe32(entry + 8, kVolumeOffset);
    // Sectors in the volume.
    putLe32(entry + 12, size);
    // Entries 2-4 (offsets 462-509) stay zero.
    putSectorSignature(sector);
    return sector;
}

} // namespace disk
