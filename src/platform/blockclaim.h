#pragma once
// The exclusive claim of a disk the desktop also uses: its device node opened with O_EXCL. The
// kernel refuses it (EBUSY) while any partition of the disk is mounted or claimed by another
// program, and while it is held no partition can be mounted or claimed (the kernel also refuses
// an exclusive open of a partition under a claimed disk, so the disk node is the one claim that
// covers them all). When the claim is refused, what holds the disk is named: its mount points
// and the processes using them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/holderscan.h"

namespace platform {

// What keeps a volume from being locked.
struct VolumeHolders {
    std::vector<std::string> mountPoints;
    std::vector<ProcessHolder> processes;
    std::vector<std::string> others; // device-mapper or RAID devices built on the disk
    // What to unmount to free the volume: device nodes of mounted partitions (for the disk
    // service), or the FUSE mount point of an emulated drive.
    std::vector<std::string> unmountNodes;
    std::string fuseMountPoint;

    bool empty() const { return mountPoints.empty() && processes.empty() && others.empty(); }
    // Only mounts hold it: unmounting them would free the volume.
    bool onlyMounted() const { return !mountPoints.empty() && processes.empty() && others.empty(); }
    // One paragraph for the user: "Mounted at ...; in use by ...".
    std::string describe() const;
};

// Mount points and users of a disk (by name, "sdb") from sysfs, the mount table and /proc.
VolumeHolders findDiskHolders(const std::string& disk, const std::string& sysBlock = {},
                              const std::string& mountInfo = {}, const std::string& procRoot = {});

class BlockClaim {
public:
    ~BlockClaim();
    BlockClaim(const BlockClaim&) = delete;
    BlockClaim& operator=(const BlockClaim&) = delete;

    // Claims the disk behind `diskNode`. On refusal returns null with
    // `error` set to the errno of the refused open and `holders` filled; nothing stays open.
    static std::unique_ptr<BlockClaim> take(const std::string& diskNode, VolumeHolders& holders,
                                            int& error);

    // Asks the kernel to read the partition table again (BLKRRPART: the drive now shows another
    // zone), then waits at most `limit` until the node of each partition the kernel found
    // exists. The disk stays claimed.
    enum class Reread { Done, NotAllowed, Failed };
    // NotAllowed: the kernel wants an administrator for it (the disk service can do it, once the
    // claim has ended); Failed: refused, or the nodes did not come in time, with `message`.
    Reread rereadPartitions(std::chrono::milliseconds limit, std::string& message);
    // Ends the claim early (the destructor does the same).
    void release();

    const std::string& disk() const { return disk_; }

private:
    BlockClaim() = default;
    std::string disk_;
    std::string node_;
    int diskFd_ = -1;
};

// Waits at most `limit` until every partition of `disk` the kernel knows has its device node
// (created by udev, or by devtmpfs where udev does not run). False with `message` on time-out.
bool waitForPartitionNodes(const std::string& disk, std::chrono::milliseconds limit,
                           std::string& message);

} // namespace platform
