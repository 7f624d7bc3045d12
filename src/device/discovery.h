#pragma once
// Finding the product's drives among the disks attached, telling them apart from other removable
// disks, and the small disk services the shell needs: drive letters by type, disk space, the
// device handle of the selected drive and the volume lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/drivecontext.h"

namespace device {

// One drive found. Packed and zero-filled, as the device box and the menus keep it.
#pragma pack(push, 1)
struct DeviceEntry {
    char identityText[15] = {}; // the drive id of up to 10 characters, zero-padded
    char driveLetter = 0;
    std::int32_t hostAdapter = 0; // ASPI address; 0 on the pass-through transport
    std::int32_t target = 0;
    std::int32_t lun = 0;
};
#pragma pack(pop)
static_assert(sizeof(DeviceEntry) == 28);

inline constexpr int kMaxDevices = 10;

// The drives found, in the order found; a drive found after the tenth is not listed.
struct DeviceList {
    std::array<DeviceEntry, kMaxDevices> entries{};
    int count = 0;

    void clear();
    // False (and nothing kept) when the list is full.
    bool append(const DeviceEntry& entry);
};

// Fills `list` (count first set to 0): the ASPI address scan on the ASPI transport, else a probe
// of every removable drive letter. Never fails; a drive that fails any probe step is skipped.
// The context's handle and address fields are used while probing: a drive selected before has to
// be opened again with OpenDevice afterwards.
void DiscoverDevices(DriveContext& drive, DeviceList& list);

// Probes one drive letter as discovery does (its own handle, closed afterwards): 0 when it is
// one of the product's drives (`entry` filled), -18 when it did not answer, else -1.
int ProbeLetter(DriveContext& drive, char letter, DeviceEntry& entry);

// Copies entry `index` (letter, and its address on the ASPI transport) into the context and marks
// it selected; a negative or out-of-range index clears the selection.
void SelectDevice(DriveContext& drive, const DeviceList& list, int index);

// Opens "\\.\X:" of the selected letter (pass-through transport, not yet open); on failure the
// handle is 0 and the open flag stays clear.
void OpenDevice(DriveContext& drive);
// Closes the handle of the selected drive (pass-through transport); a handle of -1 is not closed.
void CloseDevice(DriveContext& drive);

// Locks or unlocks the volume of the open handle: 0 on success (unlocking a volume that is not
// locked counts as success), else the system error code.
std::uint32_t LockVolume(bool lock, DriveContext& drive);

// Free and total bytes of the volume at `rootPath` ("E:\\"); both 0 and false when unknown.
bool GetDiskSpace(const std::string& rootPath, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

// The CD-ROM letters in order, from C upwards.
std::vector<char> CdRomLetters();
// The n-th (1-based) removable drive letter from C upwards; 0 when there is none.
char RemovableLetter(int n);

// Text form of a block of bytes: the low 7 bits of each byte, with bit 6 flipped for control
// characters (below 20h) and for 7Fh, so every byte gives one printable character.
std::string PrintableForm(const std::uint8_t* data, std::size_t length);
// True when the firmware version of a bridge identity block is newer than 3.01.023.
bool FirmwareQualifies(const std::uint8_t (&identity)[512]);
// "K3-USB (<identity>) - X:", as the device box and the menus show an entry.
std::string DeviceLine(const DeviceEntry& entry);

} // namespace device
