/*
 * Lists the block devices of one disk from sysfs and finds where each is mounted by matching
 * device numbers against a mountinfo table. readMountInfo turns the table into MountEntry records,
 * and diskParts reads the disk and its partition folders into DiskPart records. diskMounts joins
 * the two, and zoneMountPoint picks one mount point from that join. diskNameOfNode maps a device
 * node back to the sysfs disk name these calls take, and an unreadable file yields empty text
 * rather than an error.
 */
#include "platform/mountinfo.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// Only the first line is read, and a missing or unreadable file yields an empty string, which
// callers treat as absent. Trailing carriage returns and spaces are dropped, so "8:17 " still
// parses.
std::string readTrimmed(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// Accepts exactly "major:minor" in decimal, so "8:17" gives major 8 and minor 17. Text with no
// colon, with an empty side (":5", "8:") or with anything after the minor is rejected, and both
// outputs are left untouched.
bool parseDevNumber(const std::string& text, unsigned& major, unsigned& minor) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return false;
    }
    char* end = nullptr;
    const unsigned long ma = std::strtoul(text.c_str(), &end, 10);
    if (end != text.c_str() + colon) {
        return false;
    }
    const unsigned long mi = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0') {
        return false;
    }
    major = static_cast<unsigned>(ma);
    minor = static_cast<unsigned>(mi);
    return true;
}

// The node udev or devtmpfs gives a block device: DEVNAME of its uevent, else its sysfs name.
std::string nodeOf(const std::string& folder, const std::string& name) {
    std::ifstream in(folder + "/uevent");
    std::string line;
    while (std::getline(in, line)) {
        // Matching at position 0 keeps a line like "XDEVNAME=" from counting, and an empty DEVNAME
        // value falls through to the sysfs name.
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) {
            return "/dev/" + line.substr(8);
        }
    }
    return "/dev/" + name;
}

bool readPart(const std::string& folder, const std::string& name, unsigned number, DiskPart& part) {
    // The dev file decides whether the folder is a block device at all. A missing size file still
    // succeeds, with zero sectors.
    if (!parseDevNumber(readTrimmed(folder + "/dev"), part.major, part.minor)) {
        return false;
    }
    part.name = name;
    part.node = nodeOf(folder, name);
    part.number = number;
    part.sectors = std::strtoull(readTrimmed(folder + "/size").c_str(), nullptr, 10);
    return true;
}

} // namespace

std::string unescapeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits, the first at most 3, is decoded, which
        // keeps the value within one byte: "\040" gives 0*64+4*8+0 = 32, a space. Any other
        // backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> readMountInfo(const std::string& pathIn) {
    std::string path = pathIn;
    if (path.empty()) {
        const char* env = std::getenv("ZENTRIK_MOUNTINFO");
        path = env && *env ? env : "/proc/self/mountinfo";
    }
    std::vector<MountEntry> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, dev, root, point, options;
        if (!(fields >> id >> parent >> dev >> root >> point >> options)) {
            continue;
        }
        std::string word;
        bool separator = false;
        // The number of optional fields before "-" varies, so they are skipped word by word until
        // the separator.
        while (fields >> word) {
            if (word == "-") {
                separator = true;
                break;
            }
        }
        MountEntry e;
        std::string source;
        // A line is dropped when it has no separator, no type after it, or an unparsable device
        // number. The source after the type is optional and stays empty when missing.
        if (!separator || !(fields >> e.fsType) || !parseDevNumber(dev, e.major, e.minor)) {
            continue;
        }
        fields >> source;
        e.root = unescapeMountField(root);
        e.mountPoint = unescapeMountField(point);
        e.source = unescapeMountField(source);
        out.push_back(std::move(e));
    }
    return out;
}

std::string sysBlockFolder(const std::string& sysBlock) {
    if (!sysBlock.empty()) {
        return sysBlock;
    }
    const char* env = std::getenv("ZENTRIK_SYS_BLOCK");
    return env && *env ? env : "/sys/block";
}

std::vector<DiskPart> diskParts(const std::string& disk, const std::string& sysBlockIn) {
    const std::string base = sysBlockFolder(sysBlockIn) + "/" + disk;
    std::vector<DiskPart> parts;
    DiskPart whole;
    // A name containing '/' is refused, so the path stays a single entry under the sysfs folder.
    // The disk itself must have a readable dev file, or the result is empty.
    if (disk.empty() || disk.find('/') != std::string::npos || !readPart(base, disk, 0, whole)) {
        return parts;
    }
    parts.push_back(whole);
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) {
        return parts;
    }
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.empty() || name[0] == '.' || name.rfind(disk, 0) != 0) {
            continue; // partitions are named after their disk: sdb1, nvme0n1p2, loop0p1
        }
        const std::string folder = base + "/" + name;
        // Only a partition folder holds a "partition" file with its number, so other entries whose
        // names start with the disk name are skipped.
        const std::string number = readTrimmed(folder + "/partition");
        DiskPart part;
        if (number.empty() ||
            !readPart(folder, name,
                      static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10)), part)) {
            continue;
        }
        parts.push_back(part);
    }
    ::closedir(dir);
    // The whole disk has number 0, so it sorts ahead of its partitions.
    std::sort(parts.begin(), parts.end(),
              [](const DiskPart& a, const DiskPart& b) { return a.number < b.number; });
    return parts;
}

std::string diskNameOfNode(const std::string& node, const std::string& sysBlockIn) {
    const std::string sysBlock = sysBlockFolder(sysBlockIn);
    struct stat st {};
    // stat follows symbolic links, so a link to the node resolves to the same device number. A
    // node that is missing or is not a block device skips the scan.
    if (::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        DIR* dir = ::opendir(sysBlock.c_str());
        if (dir != nullptr) {
            std::string found;
            while (dirent* d = ::readdir(dir)) {
                unsigned major = 0, minor = 0;
                if (d->d_name[0] != '.' &&
                    parseDevNumber(readTrimmed(sysBlock + "/" + d->d_name + "/dev"), major,
                                   minor) &&
                    major == ::major(st.st_rdev) && minor == ::minor(st.st_rdev)) {
                    found = d->d_name;
                    break;
                }
            }
            ::closedir(dir);
            if (!found.empty()) {
                return found;
            }
        }
    }
    // "/dev/sdb" gives "sdb"; a node with no slash is returned as given.
    const std::size_t slash = node.rfind('/');
    return slash == std::string::npos ? node : node.substr(slash + 1);
}

std::vector<PartMount> diskMounts(const std::string& disk, const std::string& sysBlock,
                                  const std::string& mountInfo) {
    std::vector<PartMount> out;
    const std::vector<DiskPart> parts = diskParts(disk, sysBlock);
    if (parts.empty()) {
        return out;
    }
    const std::vector<MountEntry> table = readMountInfo(mountInfo);
    for (const DiskPart& part : parts) {
        std::vector<PartMount> mine;
        for (const MountEntry& e : table) {
            if (e.major == part.major && e.minor == part.minor) {
                mine.push_back({part, e.mountPoint, e.fsType, e.root == "/"});
            }
        }
        // The whole file system first: its mount point is the one to show and to open.
        std::stable_sort(mine.begin(), mine.end(), [](const PartMount& a, const PartMount& b) {
            // Orders only by wholeness, and stable_sort keeps mount-table order among equal
            // entries.
            return a.whole && !b.whole;
        });
        out.insert(out.end(), mine.begin(), mine.end());
    }
    return out;
}

std::string zoneMountPoint(const std::string& disk, const std::string& sysBlock,
                           const std::string& mountInfo) {
    const std::vector<PartMount> mounts = diskMounts(disk, sysBlock, mountInfo);
    // The zone's file system lives in the first partition that has one mounted; a disk without
    // partitions may be mounted whole.
    for (const PartMount& m : mounts) {
        // Entries arrive in partition order, whole mounts first, so the first nonzero number
        // belongs to the lowest-numbered mounted partition. If sdb1 is unmounted and sdb2 is
        // mounted at /mnt/z, the result is /mnt/z.
        if (m.part.number > 0) {
            return m.mountPoint;
        }
    }
    // Only mounts of the disk itself (number 0) can reach this point.
    return mounts.empty() ? std::string() : mounts.front().mountPoint;
}

} // namespace platform
