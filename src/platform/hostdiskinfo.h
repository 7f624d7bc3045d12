#pragma once
// What the system says about the USB disks present, without opening them (sysfs), and whether
// this user may open a disk's node read-write, with what would let them: the permission doctor's
// findings.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct HostDiskInfo {
    std::string name;         // "sdb"
    std::string node;         // "/dev/sdb"
    std::string vendor;       // SCSI vendor ("CORVANE"), trimmed
    std::string model;        // SCSI model ("CV-K3 USB DISK"), trimmed
    std::string serial;       // the USB device's serial number; empty when it has none
    std::string usbVendorId;  // "1a2b"; empty when not on USB
    std::string usbProductId; // "3c4d"
    std::uint64_t bytes = 0;  // the medium's size
    std::string mountPoint;   // where its zone is mounted; empty when not
};

// The removable and USB disks with media (as the drive map finds them), described.
std::vector<HostDiskInfo> describeHostDisks(const std::string& sysBlock = {},
                                            const std::string& mountInfo = {});

struct NodeAccess {
    bool exists = false;
    bool readWrite = false; // opened read-write just now
    int error = 0;          // errno of the failed open
    std::string group;      // the group that owns the node
    gid_t gid = 0;
    unsigned mode = 0;           // permission bits of the node
    bool inGroup = false;        // this process has the group now
    bool groupInAccount = false; // the user's account lists the group (a new log-in gives it)
};

NodeAccess checkNodeAccess(const std::string& node);

// Sends INQUIRY through SG_IO on the node: 0 when the disk answered, else the errno of the open
// or of the call (EIO for a command the host could not deliver).
int checkScsiCommands(const std::string& node);

// The nodes of USB disks present that this user cannot open read-write.
std::vector<std::string> unopenableHostDisks();

// The udev rule that gives the logged-in user (and `group`) access to disks of this vendor and
// model: its file name and its one line.
struct UdevRule {
    std::string fileName; // "/etc/udev/rules.d/70-zentrik-velmo.rules"
    std::string line;
    std::vector<std::string> commands; // to install and apply it
};
UdevRule udevRuleFor(const HostDiskInfo& disk, const std::string& group);

} // namespace platform
