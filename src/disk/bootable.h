#pragma once
// Make bootable: writes the boot code onto the zone the drive shows now, so that the drive
// starts FreeDOS (KERNEL.SYS and COMMAND.COM are copied onto the volume afterwards).
#include "device/drivecontext.h"

namespace disk {

// Where the zone's volume starts and where a FAT32 volume keeps its backup boot sector.
inline constexpr std::uint32_t kBootVolumeSector = 63;
inline constexpr std::uint32_t kBootBackupSector = kBootVolumeSector + 6;

// Puts the master boot record loader into sector 0 (partition table and signature kept) and the
// FAT16 or FAT32 boot code, chosen by the type of partition entry 1 (04h and 0Eh are FAT16,
// anything else FAT32), into the volume boot sector at 63 and, for FAT32, its backup at 69;
// the parameter block stays as the formatter wrote it. Running it again gives the same sectors.
//
// Refuses with -1, before writing anything, a zone that is not laid out the way this program
// lays it out: sector 0 without the 55h AAh signature or with entry 1 not starting at relative
// sector 63, a sector 63 that is not a boot sector of 512-byte sectors, or a FAT16 type over a
// FAT32 parameter block (the FAT16 code would overwrite its fields at 62-89).
//
// Returns 0, or the first failing Read10/Write10 result (-1 or -18); nothing is rolled back.
int MakeBootable(device::DriveContext& drive);

} // namespace disk
