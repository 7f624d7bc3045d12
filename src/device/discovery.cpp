/*
 * Finds the product's drives by running one probe sequence, qualifies, on each candidate. On the
 * pass-through transport each candidate is a removable letter opened as a device path; on ASPI it
 * is each adapter, target and LUN from 0 to 3, set in the context. Probing reuses the context's
 * handle and address fields, so a drive selected earlier has to be opened again afterwards.
 * SelectDevice copies a listed entry into the context, and OpenDevice and CloseDevice manage its
 * handle. The remaining functions are volume and text services.
 */
#include "device/discovery.h"

#include <cstdio>
#include <cstring>

#include "device/commands.h"
#include "platform/drives.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"

namespace device {

namespace {

// Both texts are searched for anywhere in the PrintableForm of a block, not at a fixed offset.
constexpr const char* kModelPrefix = "CV";
constexpr const char* kProductText = "Corvane USB Mass Storage";

// The context keeps 0 for no handle, so 0 is rejected as well as INVALID_HANDLE_VALUE.
bool validHandle(platform::Handle h) {
    return h != 0 && h != platform::INVALID_HANDLE_VALUE;
}

// Letter E gives \\.\E:, the volume device itself rather than its root directory.
std::string devicePath(char letter) {
    return std::string("\\\\.\\") + letter + ":";
}

// Steps 2-4 of a probe on whatever the context addresses now: TEST UNIT READY, the model prefix
// in the INQUIRY data, then (only for a drive of ours) the bridge identity with the product text
// and a new enough firmware. A disk of another maker never gets a vendor command.
int qualifies(DriveContext& drive, DeviceEntry& entry) {
    // A failed command returns its own code, so a drive that does not answer is told apart from
    // one that is not ours.
    if (int r = TestUnitReady(drive); r != 0) {
        return r;
    }
    std::uint8_t inquiry[36] = {};
    if (int r = Inquiry(drive, inquiry); r != 0) {
        return r;
    }
    if (PrintableForm(inquiry, sizeof inquiry).find(kModelPrefix) == std::string::npos) {
        return kFailed;
    }
    std::uint8_t identity[512] = {};
    if (int r = ReadBridgeInfo(drive, identity); r != 0) {
        return r;
    }
    if (PrintableForm(identity, sizeof identity).find(kProductText) == std::string::npos ||
        !FirmwareQualifies(identity)) {
        return kFailed;
    }
    // The entry is zeroed first, so at most 10 of the 15 identity bytes are written and the text
    // always stays terminated.
    entry = DeviceEntry{};
    // The drive id at 64-73, up to its first zero byte.
    for (int i = 0; i < 10 && identity[64 + i] != 0; ++i) {
        entry.identityText[i] = static_cast<char>(identity[64 + i]);
    }
    return kOk;
}

int probe(DriveContext& drive, char letter, DeviceEntry& entry) {
    drive.deviceHandle = platform::createFile(devicePath(letter));
    if (!validHandle(drive.deviceHandle)) {
        drive.deviceHandle = 0;
        return kFailed;
    }
    int result = qualifies(drive, entry);
    if (result == kOk) {
        entry.driveLetter = letter;
    }
    // The probe's handle is closed however the probe ended.
    platform::closeHandle(drive.deviceHandle);
    drive.deviceHandle = 0;
    return result;
}

void aspiScan(DriveContext& drive, DeviceList& list) {
    // 4 adapters by 4 targets by 4 LUNs gives 64 addresses in all, each set in the context's
    // address fields.
    for (int adapter = 0; adapter < 4; ++adapter) {
        for (int target = 0; target < 4; ++target) {
            for (int lun = 0; lun < 4; ++lun) {
                drive.hostAdapter = adapter;
                drive.target = target;
                drive.lun = lun;
                DeviceEntry entry;
                // The n-th drive found takes RemovableLetter(n): with removable letters E and F,
                // the first drive shows as E, the second as F, and a third gets 0.
                if (qualifies(drive, entry) == kOk) {
                    // ASPI knows no letters: the n-th drive found shows as the n-th removable.
                    entry.driveLetter = RemovableLetter(list.count + 1);
                    entry.hostAdapter = adapter;
                    entry.target = target;
                    entry.lun = lun;
                    list.append(entry);
                }
                drive.hostAdapter = -1;
                drive.target = -1;
                drive.lun = -1;
            }
        }
    }
}

// Letters C to Z present in the map, with their type.
template <typename Visit> void forEachLetter(Visit visit) {
    // Bit 0 is A, so E is bit 4; A and B are never visited.
    const std::uint32_t present = platform::getLogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (present & (1u << (letter - 'A'))) {
            if (!visit(letter, platform::getDriveType(std::string(1, letter) + ":\\"))) {
                return;
            }
        }
    }
}

} // namespace

void DeviceList::clear() {
    entries.fill(DeviceEntry{});
    count = 0;
}

bool DeviceList::append(const DeviceEntry& entry) {
    if (count >= kMaxDevices) {
        return false;
    }
    entries[static_cast<std::size_t>(count++)] = entry;
    return true;
}

void DiscoverDevices(DriveContext& drive, DeviceList& list) {
    list.clear();
    // A handle still open from before would be lost when the probes reuse its field.
    if (drive.handleOpen && validHandle(drive.deviceHandle) &&
        drive.transportKind != kTransportAspi) {
        // On ASPI the handle is not closed, but on every transport the field and open flag are
        // cleared below.
        platform::closeHandle(drive.deviceHandle);
    }
    drive.handleOpen = 0;
    drive.deviceHandle = 0;
    if (drive.transportKind == kTransportAspi) {
        aspiScan(drive, list);
        return;
    }
    // The visitor never stops the walk, so probing goes on after the tenth drive and append simply
    // keeps none of those.
    forEachLetter([&](char letter, unsigned type) {
        DeviceEntry entry;
        if (type == platform::DRIVE_REMOVABLE && probe(drive, letter, entry) == kOk) {
            list.append(entry);
        }
        return true;
    });
}

int ProbeLetter(DriveContext& drive, char letter, DeviceEntry& entry) {
    // Unlike DiscoverDevices this closes an open handle on ASPI too; probe leaves the field 0, so
    // a selected drive needs OpenDevice again.
    if (drive.handleOpen && validHandle(drive.deviceHandle)) {
        platform::closeHandle(drive.deviceHandle);
    }
    drive.handleOpen = 0;
    return probe(drive, letter, entry);
}

void SelectDevice(DriveContext& drive, const DeviceList& list, int index) {
    if (index < 0 || index >= list.count) {
        drive.selected = 0;
        return;
    }
    const DeviceEntry& e = list.entries[static_cast<std::size_t>(index)];
    drive.driveLetter = e.driveLetter;
    // On pass-through the address fields are left as they were; on a bad index above, the letter
    // and address from before also stay.
    if (drive.transportKind == kTransportAspi) {
        drive.hostAdapter = e.hostAdapter;
        drive.target = e.target;
        drive.lun = e.lun;
    }
    drive.selected = 1;
}

void OpenDevice(DriveContext& drive) {
    // Returns at once when already open, so a second call opens no second handle.
    if (!drive.selected || drive.transportKind == kTransportAspi || drive.handleOpen) {
        return;
    }
    platform::Handle h = platform::createFile(devicePath(drive.driveLetter));
    if (!validHandle(h)) {
        drive.deviceHandle = 0;
        drive.handleOpen = 0;
        return;
    }
    drive.deviceHandle = h;
    drive.handleOpen = 1;
}

void CloseDevice(DriveContext& drive) {
    if (!drive.selected || !drive.handleOpen || drive.transportKind == kTransportAspi) {
        return;
    }
    if (drive.deviceHandle != platform::INVALID_HANDLE_VALUE) {
        platform::closeHandle(drive.deviceHandle);
    }
    drive.deviceHandle = 0;
    drive.handleOpen = 0;
}

std::uint32_t LockVolume(bool lock, DriveContext& drive) {
    std::uint32_t returned = 0;
    if (platform::deviceIoControl(
            drive.deviceHandle, lock ? platform::FSCTL_LOCK_VOLUME : platform::FSCTL_UNLOCK_VOLUME,
            nullptr, 0, nullptr, 0, &returned)) {
        return 0;
    }
    std::uint32_t error = platform::getLastError();
    if (!lock && error == platform::ERROR_NOT_LOCKED) {
        return 0;
    }
    // A failure reported with error 0 is returned as ERROR_INVALID_FUNCTION, so 0 always means
    // success.
    return error != 0 ? error : platform::ERROR_INVALID_FUNCTION;
}

bool GetDiskSpace(const std::string& rootPath, std::uint64_t& freeBytes,
                  std::uint64_t& totalBytes) {
    std::uint64_t available = 0, total = 0, totalFree = 0;
    if (platform::diskFreeSpaceExAvailable() &&
        platform::getDiskFreeSpaceEx(rootPath, &available, &total, &totalFree)) {
        freeBytes = totalFree;
        totalBytes = total;
        return true;
    }
    std::uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (platform::getDiskFreeSpace(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                   &clusters)) {
        // In 64 bits: the products overflow 32 bits on volumes of 4 GB and more.
        const std::uint64_t cluster = std::uint64_t(sectorsPerCluster) * bytesPerSector;
        // For example 8 sectors of 512 bytes make 4096-byte clusters; 1,048,576 clusters give
        // 4,294,967,296 bytes, which would wrap to 0 in 32 bits.
        freeBytes = cluster * freeClusters;
        totalBytes = cluster * clusters;
        return true;
    }
    freeBytes = 0;
    totalBytes = 0;
    return false;
}

std::vector<char> CdRomLetters() {
    std::vector<char> out;
    forEachLetter([&](char letter, unsigned type) {
        if (type == platform::DRIVE_CDROM) {
            out.push_back(letter);
        }
        return true;
    });
    return out;
}

// seen counts from 1, so n of 0 or less never matches and gives 0; with removable E and G, n of 2
// gives G.
char RemovableLetter(int n) {
    char found = 0;
    int seen = 0;
    forEachLetter([&](char letter, unsigned type) {
        if (type == platform::DRIVE_REMOVABLE && ++seen == n) {
            found = letter;
            return false;
        }
        return true;
    });
    return found;
}

std::string PrintableForm(const std::uint8_t* data, std::size_t length) {
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // For example 00h gives @, 0Ah gives J, 7Fh gives ? and C1h gives A.
        std::uint8_t c = data[i] & 0x7F;
        if (c < 0x20 || c == 0x7F) {
            c ^= 0x40;
        }
        out[i] = static_cast<char>(c);
    }
    return out;
}

bool FirmwareQualifies(const std::uint8_t (&identity)[512]) {
    // Reads `digits` ASCII decimal digits at `at`; any other byte fails the whole check. The
    // separators at 21 and 24 are not looked at.
    auto number = [&](int at, int digits, int& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            std::uint8_t c = identity[at + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int major = 0, minor = 0, build = 0;
    // Major digit at 20, minor digits at 22-23, build digits at 25-27.
    if (!number(20, 1, major) || !number(22, 2, minor) || !number(25, 3, build)) {
        return false;
    }
    // Compared part by part: 3.01.024 passes, 3.01.023 does not, 4.00.000 passes.
    return major > 3 || (major == 3 && (minor > 1 || (minor == 1 && build > 23)));
}

std::string DeviceLine(const DeviceEntry& entry) {
    char text[16] = {};
    // A 16-byte copy of the 15-byte field ends in zero even when all 15 bytes are used.
    std::memcpy(text, entry.identityText, sizeof entry.identityText);
    char line[64];
    // A lowercase letter is raised by 32, so e shows as E; any other letter shows as it is.
    std::snprintf(line, sizeof line, "K3-USB (%s) - %c:", text,
                  entry.driveLetter >= 'a' && entry.driveLetter <= 'z' ? entry.driveLetter - 32
                                                                       : entry.driveLetter);
    return line;
}

} // namespace device
