/*
 * Finds what holds a disk and claims the disk exclusively. findDiskHolders gathers the sysfs
 * holders of every part reported by diskParts and the mount points from diskMounts. It then passes
 * the parts' device numbers and nodes, with those mount points, to scanHolders. BlockClaim::take
 * opens the disk node with O_EXCL and fills in the holders only when the kernel answers EBUSY.
 * rereadPartitions issues BLKRRPART on the held descriptor, then waitForPartitionNodes polls udev
 * until every partition node exists and an active udev queue is empty, or the limit passes.
 */
#include "platform/blockclaim.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "platform/mountinfo.h"

namespace platform {

namespace {

// The holders folder lists devices built on top of this one; names starting with '.' are skipped,
// and a missing folder yields an empty list.
std::vector<std::string> holdersIn(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* dir = ::opendir((folder + "/holders").c_str())) {
        while (dirent* d = ::readdir(dir)) {
            if (d->d_name[0] != '.') {
                out.emplace_back(d->d_name);
            }
        }
        ::closedir(dir);
    }
    return out;
}

int openExclusive(const std::string& node) {
    int fd;
    do {
        // Only EINTR causes a retry; the errno of the final attempt is left for take to read.
        fd = ::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string VolumeHolders::describe() const {
    std::string text;
    if (!mountPoints.empty()) {
        text += "Mounted at ";
        for (std::size_t i = 0; i < mountPoints.size(); ++i) {
            // Two mounts give Mounted at "/a", "/b".
            text += (i ? ", \"" : "\"") + mountPoints[i] + "\"";
        }
        text += ".";
    }
    if (!processes.empty()) {
        // A leading space is added only when earlier text exists, so the sentences join without a
        // stray blank.
        text +=
            std::string(text.empty() ? "" : " ") + "In use by " + describeHolders(processes) + ".";
    }
    if (!others.empty()) {
        text += std::string(text.empty() ? "" : " ") + "Held by ";
        for (std::size_t i = 0; i < others.size(); ++i) {
            text += (i ? ", " : "") + others[i];
        }
        text += ".";
    }
    return text;
}

VolumeHolders findDiskHolders(const std::string& disk, const std::string& sysBlock,
                              const std::string& mountInfo, const std::string& procRoot) {
    VolumeHolders holders;
    const std::vector<DiskPart> parts = diskParts(disk, sysBlock);
    HolderQuery query;
    for (const DiskPart& part : parts) {
        query.devices.push_back(::makedev(part.major, part.minor));
        query.nodes.push_back(part.node);
        const std::string folder =
            sysBlockFolder(sysBlock) + "/" + disk + (part.number == 0 ? "" : "/" + part.name);
        for (const std::string& h : holdersIn(folder)) {
            // The same holder may sit on several partitions, so it is listed once.
            if (std::find(holders.others.begin(), holders.others.end(), h) ==
                holders.others.end()) {
                holders.others.push_back(h);
            }
        }
    }
    for (const PartMount& m : diskMounts(disk, sysBlock, mountInfo)) {
        if (std::find(holders.mountPoints.begin(), holders.mountPoints.end(), m.mountPoint) ==
            holders.mountPoints.end()) {
            holders.mountPoints.push_back(m.mountPoint);
        }
        // One entry per mounted partition node, even when that node is mounted at several points.
        if (std::find(holders.unmountNodes.begin(), holders.unmountNodes.end(), m.part.node) ==
            holders.unmountNodes.end()) {
            holders.unmountNodes.push_back(m.part.node);
        }
        query.folders.push_back(m.mountPoint);
    }
    // When no parts are found the process scan is skipped and processes stays empty.
    if (!query.devices.empty()) {
        holders.processes = scanHolders(query, procRoot);
    }
    return holders;
}

BlockClaim::~BlockClaim() {
    release();
}

void BlockClaim::release() {
    // Resetting to -1 lets a later call and the destructor run release again without a second
    // close.
    if (diskFd_ >= 0) {
        ::close(diskFd_);
        diskFd_ = -1;
    }
}

std::unique_ptr<BlockClaim> BlockClaim::take(const std::string& diskNode, VolumeHolders& holders,
                                             int& error) {
    // Both outputs are reset first so values from an earlier call never survive.
    holders = VolumeHolders{};
    error = 0;
    std::unique_ptr<BlockClaim> claim(new BlockClaim);
    claim->node_ = diskNode;
    claim->disk_ = diskNameOfNode(diskNode);
    claim->diskFd_ = openExclusive(diskNode);
    if (claim->diskFd_ < 0) {
        error = errno;
        // Holders are looked up only for EBUSY, using the default sysfs, mount-table and /proc
        // roots; other errors such as EACCES leave them empty.
        if (error == EBUSY) {
            holders = findDiskHolders(claim->disk_);
        }
        return nullptr;
    }
    return claim;
}

BlockClaim::Reread BlockClaim::rereadPartitions(std::chrono::milliseconds limit,
                                                std::string& message) {
    if (diskFd_ < 0) {
        message = "the disk is not claimed";
        return Reread::Failed;
    }
    int rc;
    do {
        rc = ::ioctl(diskFd_, BLKRRPART);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const int e = errno;
        // Permission errors become NotAllowed and leave the message untouched.
        if (e == EACCES || e == EPERM) {
            return Reread::NotAllowed;
        }
        message = "the system did not read the partition table again (" +
                  std::string(std::strerror(e)) + ")";
        return Reread::Failed;
    }
    // Done only once the nodes appear; a time-out gives Failed with the waiter's message.
    return waitForPartitionNodes(disk_, limit, message) ? Reread::Done : Reread::Failed;
}

bool waitForPartitionNodes(const std::string& disk, std::chrono::milliseconds limit,
                           std::string& message) {
    udev* context = udev_new();
    if (context == nullptr) {
        message = "udev is not available";
        return false;
    }
    udev_queue* queue = udev_queue_new(context);
    // Where udev is not active, only the existence of the nodes is checked, not the queue.
    const bool udevRuns = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ready = false;
    std::string missing;
    for (;;) {
        // Each pass enumerates from scratch, resetting ready and missing, so only the state of the
        // latest pass counts.
        ready = true;
        missing.clear();
        udev_enumerate* found = udev_enumerate_new(context);
        udev_device* parent =
            udev_device_new_from_subsystem_sysname(context, "block", disk.c_str());
        // A disk udev does not yet know counts as missing, and the loop tries again.
        if (found == nullptr || parent == nullptr) {
            ready = false;
            missing = disk;
        } else {
            udev_enumerate_add_match_subsystem(found, "block");
            udev_enumerate_add_match_property(found, "DEVTYPE", "partition");
            udev_enumerate_add_match_parent(found, parent);
            udev_enumerate_scan_devices(found);
            for (udev_list_entry* e = udev_enumerate_get_list_entry(found); e != nullptr;
                 e = udev_list_entry_get_next(e)) {
                udev_device* part =
                    udev_device_new_from_syspath(context, udev_list_entry_get_name(e));
                if (part == nullptr) {
                    continue;
                }
                const char* node = udev_device_get_devnode(part);
                struct stat st {};
                // A partition without a node is skipped; a node that is absent or not a block
                // device keeps the loop waiting, and only the last such node is named.
                if (node != nullptr && (::stat(node, &st) != 0 || !S_ISBLK(st.st_mode))) {
                    ready = false;
                    missing = node;
                }
                udev_device_unref(part);
            }
        }
        if (parent != nullptr) {
            udev_device_unref(parent);
        }
        if (found != nullptr) {
            udev_enumerate_unref(found);
        }
        // Where udev runs, its rules (and the desktop's disk service after them) should have
        // seen the new partitions too before the drive is used again.
        if (ready && udevRuns && udev_queue_get_queue_is_empty(queue) == 0) {
            ready = false;
            missing = "the device manager's queue";
        }
        // The deadline is checked after a pass, so even a zero limit gets one full check.
        if (ready || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (queue != nullptr) {
        udev_queue_unref(queue);
    }
    udev_unref(context);
    // The message is set only on failure.
    if (!ready) {
        message = "the partitions of the zone did not appear in time (waiting for " + missing + ")";
    }
    return ready;
}

} // namespace platform
