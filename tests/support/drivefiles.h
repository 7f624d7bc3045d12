#pragma once
// What a run leaves on a drive's public zone, read two ways: through our own FAT view (the
// platform's file API on the drive letter) and with mtools straight from the emulated drive's
// image file, so that a fault of our FAT view cannot hide a fault of what was written.
#include <cstdint>
#include <string>
#include <vector>

#include "support/productcd.h"

namespace testsupport {

// The first sector of the volume the partition sector at the image's sector 0 names (its first
// entry's start), or 0 when the sector carries no signature.
std::uint32_t publicVolumeStart(const std::string& image);

// "image@@offset" of the public zone's volume, for mtools' -i.
std::string mtoolsVolume(const std::string& image);

// The file's bytes through the file API ("E:\\freeDos\\KERNEL.SYS"); empty when it cannot be
// opened or read.
std::vector<unsigned char> readDriveFile(const std::string& path);

// The file's bytes as mtools reads it from the image ("::/freeDos/KERNEL.SYS"), copied into
// `scratch` (a host file); empty when mtools cannot.
std::vector<unsigned char> readWithMtools(const std::string& image, const std::string& path,
                                          const std::string& scratch);

// What a resize, format or factory default puts on the drive: the program file under
// `programName`, Autorun.inf naming it, the hidden marker ZenTrik.cfg, the user guide with its
// images and the FreeDOS folder, the last two as they are on the CD. Checked both ways.
void expectProgramFiles(char letter, const std::string& image, const std::string& programName,
                        const std::vector<unsigned char>& program, const ProductCd& cd,
                        const std::string& scratch);

// What a boot disk puts on the drive: KERNEL.SYS and COMMAND.COM in the root and the FreeDOS
// folder, as they are on the CD. Checked both ways.
void expectBootFiles(char letter, const std::string& image, const ProductCd& cd,
                     const std::string& scratch);

// Boots the image's public zone in QEMU without changing the image, and checks that our stand-in
// kernel was started whole (its checksum in memory equals the CD's KERNEL.SYS).
void expectBootsIntoKernel(const std::string& image, const ProductCd& cd);

} // namespace testsupport
