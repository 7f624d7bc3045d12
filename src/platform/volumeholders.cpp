/*
 * Keeps per-thread records of the last refused lock's holders and the last partition re-read
 * message, and finds who holds an emulated drive. An image's mount comes from its "<image>.mount"
 * record. That record counts only while its process is alive and its mount point has a FUSE entry
 * in the mount table. The mount folder and the lock file are then given to scanHolders, whose
 * processes become the holders.
 */
#include "platform/volumeholders.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>

#include "platform/mountinfo.h"

namespace platform {

namespace {

// Because these are thread_local, each thread sees only what it set itself, and both start empty
// on every thread.
thread_local VolumeHolders lastHolders;
thread_local std::string lastReread;

} // namespace

bool processAlive(int pid) {
    // Signal 0 only probes for the process. EPERM means it exists under another user, so it still
    // counts as alive.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) {
        return false;
    }
    // A process that has ended but is not yet reaped serves nothing any more.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    // The state letter sits two characters after the last ')', so parentheses in the command name
    // do no harm: "42 (a) b) Z" gives 'Z'. An unreadable or short stat line counts as alive.
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

VolumeHolders lastLockHolders() {
    return lastHolders;
}

void setLastLockHolders(VolumeHolders holders) {
    lastHolders = std::move(holders);
}

std::string lastRereadMessage() {
    return lastReread;
}

void setLastRereadMessage(std::string message) {
    lastReread = std::move(message);
}

std::string emulatedMountRecordPath(const std::string& image) {
    return image + ".mount";
}

std::optional<EmulatedMount> emulatedMount(const std::string& image, const std::string& mountInfo) {
    std::ifstream in(emulatedMountRecordPath(image));
    EmulatedMount m;
    std::string pid;
    // The record's first line is the pid and its second the mount point. A missing line or an
    // empty mount point means no mount.
    if (!std::getline(in, pid) || !std::getline(in, m.mountPoint) || m.mountPoint.empty()) {
        return std::nullopt;
    }
    // Non-numeric text gives 0 here, which processAlive rejects.
    m.pid = std::atoi(pid.c_str());
    if (!processAlive(m.pid)) {
        return std::nullopt;
    }
    for (const MountEntry& e : readMountInfo(mountInfo)) {
        // Only entries whose filesystem type starts with "fuse" count.
        if (e.mountPoint == m.mountPoint && e.fsType.rfind("fuse", 0) == 0) {
            return m;
        }
    }
    return std::nullopt;
}

VolumeHolders findEmulatedHolders(const std::string& image, const std::string& lockFile) {
    VolumeHolders holders;
    HolderQuery query;
    const std::optional<EmulatedMount> mount = emulatedMount(image);
    if (mount) {
        holders.mountPoints.push_back(mount->mountPoint);
        holders.fuseMountPoint = mount->mountPoint;
        query.folders.push_back(mount->mountPoint);
    }
    // An empty lock file adds no node, leaving only the mount folder, if any, to scan.
    if (!lockFile.empty()) {
        query.nodes.push_back(lockFile);
    }
    for (ProcessHolder& p : scanHolders(query)) {
        // The process serving the mount holds the volume for the mount: the mount names it.
        if (mount && p.pid == mount->pid) {
            continue;
        }
        holders.processes.push_back(std::move(p));
    }
    return holders;
}

} // namespace platform
