#include "disk/bootable.h"

#include "device/commands.h"
#include "device/transport.h"
#include "disk/bootcode.h"
#include "disk/fatgeometry.h"
#include "disk/partitionsector.h"
#include "disk/sector.h"

namespace disk {

namespace {

constexpr std::size_t kEntry1 = kPartitionEntryOffset;
constexpr std::size_t kEntryType = 4;          // partition type within an entry
constexpr std::size_t kEntryRelativeStart = 8; // first sector relative to the partition sector

bool hasSignature(const Sector& sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

// A partition sector as the zone layout writes it: signed, entry 1 starting 63 sectors on.
bool isZonePartitionSector(const Sector& sector) {
    return hasSignature(sector) &&
           getLe32(sector.data() + kEntry1 + kEntryRelativeStart) == kBootVolumeSector;
}

// A FAT boot sector whose parameter block the boot code of `type` can be put next to.
bool acceptsBootCode(const Sector& bootSector, FatType type) {
    if (!hasSignature(bootSector) || getLe16(bootSector.data() + 11) != kSectorSize) {
        return false;
    }
    // A FAT32 parameter block has no 16-bit FAT length (bytes 22-23) and runs on to byte 89.
    const bool fat32Block = getLe16(bootSector.data() + 22) == 0;
    return type == FatType::Fat32 || !fat32Block;
}

} // namespace

int MakeBootable(device::DriveContext& drive) {
    Sector partitionSector{};
    if (const int result = device::Read10(drive, 0, 1, partitionSector.data());
        result != device::kOk) {
        return result;
    }
    if (!isZonePartitionSector(partitionSector)) {
        return device::kFailed;
    }
    const FatType type = IsFat16PartitionType(partitionSector[kEntry1 + kEntryType])
                             ? FatType::Fat16
                             : FatType::Fat32;

    Sector bootSector{};
    if (const int result = device::Read10(drive, kBootVolumeSector, 1, bootSector.data());
        result != device::kOk) {
        return result;
    }
    if (!acceptsBootCode(bootSector, type)) {
        return device::kFailed;
    }

    putMasterBootLoader(partitionSector);
    if (const int result = device::Write10(drive, 0, 1, partitionSector.data());
        result != device::kOk) {
        return result;
    }

    putVolumeBootCode(bootSector, type);
    if (const int result = device::Write10(drive, kBootVolumeSector, 1, bootSector.data());
        result != device::kOk || type == FatType::Fat16) {
        return result;
    }
    // FAT32 keeps a backup of its boot sector at volume sector 6.
    return device::Write10(drive, kBootBackupSector, 1, bootSector.data());
}

} // namespace disk
