#pragma once
// The boot code the program writes onto a zone: a master boot record loader for the partition
// sector and the FAT16 and FAT32 volume boot code that starts the FreeDOS kernel. The code is
// ours (NASM sources in boot/), assembled at build time and embedded.
#include <cstddef>
#include <cstdint>
#include <span>

#include "disk/fatgeometry.h"
#include "disk/sector.h"

namespace disk {

// Master boot record loader: bytes 0-445 of the partition sector. Code and messages take at
// most the first 271 bytes; the rest is zero.
inline constexpr std::size_t kLoaderSize = 446;
inline constexpr std::size_t kLoaderCodeLimit = 271;

// Volume boot code: the jump and OEM name at 0-10, the code after the parameter block up to the
// signature. Bytes between (the parameter block) and 510-511 belong to the formatter.
inline constexpr std::size_t kBootHeaderSize = 11; // jump (3 bytes) and "FreeDOS " (8)
inline constexpr std::size_t kFat16CodeOffset = 62;
inline constexpr std::size_t kFat32CodeOffset = 90;
inline constexpr std::size_t kBootCodeEnd = 510;
// Where both volume boot codes keep the name of the file they load ("KERNEL  SYS").
inline constexpr std::size_t kKernelNameOffset = 497;

std::span<const std::uint8_t, kLoaderSize> masterBootLoader();
// The first 11 bytes of a bootable volume boot sector: EB 3C 90 (FAT16) or EB 58 90 (FAT32),
// then "FreeDOS ".
std::span<const std::uint8_t, kBootHeaderSize> bootHeader(FatType type);
// The code block: 448 bytes for offsets 62-509 (FAT16), 420 bytes for 90-509 (FAT32).
std::span<const std::uint8_t> volumeBootCode(FatType type);
std::size_t volumeBootCodeOffset(FatType type);

// Puts the loader over bytes 0-445 of a partition sector; the partition table and the
// signature stay.
void putMasterBootLoader(Sector& partitionSector);
// Puts the jump, the OEM name and the boot code of `type` into a volume boot sector; the
// parameter block and the signature stay.
void putVolumeBootCode(Sector& bootSector, FatType type);

} // namespace disk
