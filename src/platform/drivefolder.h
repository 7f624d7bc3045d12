#pragma once
// The folder the file manager opens for a drive letter: a folder letter's own folder, a real
// disk's mount point (the disk service mounts the zone when nothing is mounted), an emulated
// drive's FUSE mount (mounted when it is not). Also the space of a real disk's zone.
#include <cstdint>
#include <string>

namespace platform {

// The folder to open for `letter`; with `mountIfNeeded` a drive not mounted yet is mounted
// first. False with `message` when there is none.
bool driveFolder(char letter, bool mountIfNeeded, std::string& folder, std::string& message);

// The partition node a real disk's zone is mounted from or would be mounted from: the first
// partition by number, or the disk itself when it has none.
std::string zoneNode(const std::string& disk, const std::string& sysBlock = {});

} // namespace platform
