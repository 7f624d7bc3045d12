#pragma once
// The drive map of the prefix: which drive letter is what. A small text file
// ("<prefix>/drives", one "X: kind target" line per letter) names the letters set up by hand or
// by zentrikctl: C: on drive_c (always, fixed), folders shown as CD-ROM drives, and emulated
// drives (removable). Real removable USB disks found on the host get the next free letters
// each time the map is read. Plugging and unplugging an emulated drive edits the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DriveKind { Fixed, CdRom, Emulated, RealDisk };

struct DriveMapEntry {
    char letter = 0; // 'C'..'Z'
    DriveKind kind = DriveKind::Fixed;
    std::string target;     // folder, disk image, or device node ("/dev/sdb")
    std::string mountPoint; // a real disk the host has mounted: where
};

// A removable disk of the host, from the kernel's block device list.
struct HostDisk {
    std::string name;       // "sdb"
    std::string node;       // "/dev/sdb"
    std::string mountPoint; // empty when not mounted
};

// Removable or USB-attached disks with media under `sysBlock` (default /sys/block, or
// $ZENTRIK_SYS_BLOCK), sorted by name; `mounts` is the mount table in the mountinfo format
// (default $ZENTRIK_MOUNTINFO, else /proc/self/mountinfo).
std::vector<HostDisk> scanHostDisks(const std::string& sysBlock = {},
                                    const std::string& mounts = {});

class DriveMap {
public:
    static std::string filePath();

    // Every letter, sorted: C:, the file's entries, then the host's removable disks.
    static std::vector<DriveMapEntry> entries();
    static std::optional<DriveMapEntry> find(char letter);

    // Maps an emulated drive: `letter` 0 takes the first free letter from D. The drive sees a
    // plug-in (its session starts afresh). Returns the letter, or 0 with `error` set.
    static char plugEmulated(const std::string& imagePath, char letter, std::string& error);
    // Maps a folder as a CD-ROM drive. Returns the letter, or 0 with `error` set.
    static char mapCdRom(const std::string& folder, char letter, std::string& error);
    // Removes a letter of the file (an emulated drive also sees the unplug).
    static bool unplug(char letter, std::string& error);

    // Changes whenever the set of letters or their targets changes; a watcher compares it.
    static std::string signature();
};

// Makes the drive map what drive letters and device paths resolve to, for the file API and for
// "\\.\X:" handles, and attaches its removable drives to the ASPI service. Called once at
// start-up by each program.
void installDriveMap();
// Attaches the n-th removable drive of the map (letter order, from 1) to the ASPI service at
// host adapter (n - 1) / 8, target (n - 1) % 8, LUN 0, and detaches what the map no longer has.
void attachDriveMapToAspi();

} // namespace platform
