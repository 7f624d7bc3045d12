#pragma once
// What a drive letter's files live on, behind the file API: a host folder or a drive's FAT volume.
// Results are Windows error codes; the file API turns them into its results and the last error.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileapi.h"

namespace platform {

using PathComponents = std::vector<std::string>;

struct EntryInfo {
    std::string name;
    std::string shortName; // the 8.3 name where the volume keeps one
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::time_t lastWrite = 0;
};

struct SpaceInfo {
    std::uint32_t sectorsPerCluster = 1;
    std::uint32_t bytesPerSector = 512;
    std::uint64_t freeClusters = 0;
    std::uint64_t totalClusters = 0;
};

class VolumeBackend {
public:
    virtual ~VolumeBackend() = default;
    virtual std::uint32_t stat(const PathComponents& path, EntryInfo& out) = 0;
    // Every entry of a folder; "." and ".." first in a sub-folder.
    virtual std::uint32_t list(const PathComponents& folder, std::vector<EntryInfo>& out) = 0;
    virtual std::uint32_t createDirectory(const PathComponents& path) = 0;
    virtual std::uint32_t removeDirectory(const PathComponents& path) = 0;
    virtual std::uint32_t deleteFile(const PathComponents& path) = 0;
    virtual std::uint32_t setAttributes(const PathComponents& path, std::uint32_t attributes) = 0;
    // An existing file (not a folder).
    virtual std::uint32_t openExisting(const PathComponents& path, std::uint32_t access,
                                       std::unique_ptr<File>& out) = 0;
    // A new empty file; ERROR_FILE_EXISTS when the name is taken.
    virtual std::uint32_t createNew(const PathComponents& path, std::uint32_t access,
                                    std::uint32_t attributes, std::unique_ptr<File>& out) = 0;
    virtual std::uint32_t space(SpaceInfo& out) = 0;
};

// The backend of a letter as resolveVolume describes it now. ERROR_PATH_NOT_FOUND when nothing
// is behind the letter; the drive's error when its volume cannot be read.
std::uint32_t openVolumeBackend(char letter, std::unique_ptr<VolumeBackend>& out);

std::unique_ptr<VolumeBackend> makeHostBackend(const std::string& root);
std::uint32_t makeFatBackend(char letter, std::shared_ptr<class ScsiEndpoint> endpoint,
                             std::unique_ptr<VolumeBackend>& out);
// The FAT view of a letter's drive: the volume read at an earlier call while the target's
// change stamp is the same, else the volume read afresh.
std::uint32_t openFatBackend(char letter, const struct VolumeTarget& target,
                             std::unique_ptr<VolumeBackend>& out);
// The clock files on drive volumes are stamped with.
std::time_t fileClockNow();

// A File whose pointer and access rules the file API keeps; backends provide the storage.
class BackendFile : public File {
protected:
    explicit BackendFile(std::uint32_t access) : File(access) {}
};

} // namespace platform
