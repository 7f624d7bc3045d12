#pragma once
// Which block devices of a disk are mounted, and where: the kernel's list of partitions in sysfs
// (<sys>/block/<disk>/<partition>/dev) matched by device number against the mount table of
// /proc/self/mountinfo. Both places can be pointed at fixture trees: ZENTRIK_SYS_BLOCK for
// /sys/block and ZENTRIK_MOUNTINFO for the mount table.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One line of the mount table.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the folder of the file system that is mounted ("/" for all of it)
    std::string mountPoint; // unescaped
    std::string fsType;
    std::string source; // unescaped, "/dev/sdb1" for a disk
};

// The mount table's escapes (\040 space, \011 tab, \012 newline, \134 backslash) undone.
std::string unescapeMountField(const std::string& field);
// Reads a mount table in the mountinfo format; empty `path` means $ZENTRIK_MOUNTINFO, else
// /proc/self/mountinfo. Unreadable lines are skipped.
std::vector<MountEntry> readMountInfo(const std::string& path = {});

// A block device of a disk: the disk itself (number 0) or one of its partitions.
struct DiskPart {
    std::string name; // "sdb1"
    std::string node; // "/dev/sdb1"
    unsigned major = 0;
    unsigned minor = 0;
    unsigned number = 0;       // partition number; 0 for the whole disk
    std::uint64_t sectors = 0; // 512-byte sectors
};

// $ZENTRIK_SYS_BLOCK or /sys/block when `sysBlock` is empty.
std::string sysBlockFolder(const std::string& sysBlock = {});
// The disk ("sdb") and its partitions in partition-number order; empty when sysfs does not
// know the disk.
std::vector<DiskPart> diskParts(const std::string& disk, const std::string& sysBlock = {});
// The disk name behind a device node ("/dev/sdb" -> "sdb"), through its device number when the
// node exists, else the node's file name.
std::string diskNameOfNode(const std::string& node, const std::string& sysBlock = {});

struct PartMount {
    DiskPart part;
    std::string mountPoint;
    std::string fsType;
    bool whole = false; // the file system's root is mounted there (not a bind of a folder)
};

// Every mount of the disk or its partitions, partition order first, then mount table order. A
// file system mounted whole (root "/") comes before a bind mount of one of its folders.
std::vector<PartMount> diskMounts(const std::string& disk, const std::string& sysBlock = {},
                                  const std::string& mountInfo = {});

// Where the zone a disk shows is mounted: the whole mount of the lowest-numbered partition (or
// of the disk itself when it holds a file system without a partition sector); empty when none.
std::string zoneMountPoint(const std::string& disk, const std::string& sysBlock = {},
                           const std::string& mountInfo = {});

} // namespace platform
