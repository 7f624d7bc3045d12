#pragma once
// A FAT16/FAT32 volume read and written through the sectors of a drive's zone, as an operating
// system's file-system driver does it: files, folders, long names, attributes and free space.
//
// Writes keep the volume consistent at every step a failure can interrupt: data goes to clusters
// that are still free, then the FAT links them (both copies) and FSInfo follows, and only then
// does the folder entry point at them. Removal goes the other way: the entry goes first, then the
// clusters are freed. An interruption leaves at worst lost clusters, never a file pointing at
// clusters the FAT calls free.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/blockdevice.h"
#include "platform/fatdirectory.h"
#include "platform/fatgeometry.h"
#include "platform/fattable.h"

namespace platform {

using FatClock = std::function<DosDateTime()>;
using FatPath = std::vector<std::string>; // components below the root; empty: the root
// What changes when someone else may have changed the zone; empty: unknown (see VolumeTarget).
using FatChangeStamp = std::function<std::string()>;

struct FatFileInfo {
    std::string name;      // long name, or the 8.3 name when there is none
    std::string shortName; // the 8.3 name
    std::uint8_t attributes = 0;
    std::uint32_t size = 0;
    DosDateTime written;
};

// An open file: where its entry is, and its clusters.
struct FatOpenFile {
    std::uint32_t folderCluster = 0; // the folder holding the entry (0: FAT16 root)
    std::uint32_t slot = 0;          // the entry's short slot in that folder
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
    std::uint8_t attributes = 0;
    std::vector<std::uint32_t> chain;
};

class FatVolume {
public:
    // Finds the volume on the zone: at sector 0 when that is a boot sector, else through the
    // FAT partition of the partition sector.
    static std::uint32_t mount(std::shared_ptr<BlockDevice> device, FatClock clock,
                               std::shared_ptr<FatVolume>& out);

    // Each operation starts by forgetting what was read before (FAT sectors, the free count),
    // unless the stamp is the same as at the last operation: then no one else has written
    // since, and what this volume read and wrote is still what the zone holds.
    void setChangeStamp(FatChangeStamp stamp);
    // FAT sectors held now, for callers that watch the memory an operation keeps.
    std::size_t cachedFatSectors();

    const FatGeometry& geometry() const { return g_; }

    std::uint32_t stat(const FatPath& path, FatFileInfo& out);
    // Every entry of a folder in disk order: "." and ".." first in a sub-folder.
    std::uint32_t list(const FatPath& folder, std::vector<FatFileInfo>& out);
    std::uint32_t createDirectory(const FatPath& path);
    std::uint32_t removeDirectory(const FatPath& path);
    std::uint32_t deleteFile(const FatPath& path);
    // Read-only, hidden, system and archive; the folder bit is kept as it is.
    std::uint32_t setAttributes(const FatPath& path, std::uint8_t attributes);

    // Opens an existing file (ERROR_ACCESS_DENIED for a folder).
    std::uint32_t openFile(const FatPath& path, FatOpenFile& out);
    // Creates a new empty file; ERROR_FILE_EXISTS when the name is taken.
    std::uint32_t createFile(const FatPath& path, std::uint8_t attributes, FatOpenFile& out);
    std::uint32_t read(FatOpenFile& file, std::uint64_t offset, void* buffer, std::uint32_t length,
                       std::uint32_t& got);
    // All or nothing: ERROR_DISK_FULL before anything is written when the clusters are missing.
    std::uint32_t write(FatOpenFile& file, std::uint64_t offset, const void* buffer,
                        std::uint32_t length);
    std::uint32_t truncate(FatOpenFile& file, std::uint32_t size);
    // Sets the entry's attributes (new files, overwritten copies).
    std::uint32_t setOpenAttributes(FatOpenFile& file, std::uint8_t attributes);

    std::uint32_t space(std::uint32_t& freeClusters, std::uint32_t& totalClusters);
    // A hash of the root folder and FSInfo: changes when files come and go or grow, whoever
    // writes them.
    std::uint32_t fingerprint(std::uint64_t& out);

private:
    FatVolume(std::shared_ptr<BlockDevice> device, const FatGeometry& geometry, FatClock clock);

    struct Found {
        bool isRoot = false;
        std::uint32_t folderCluster = 0; // folder holding the entry
        FatDirEntry entry;
    };
    std::uint32_t rootCluster() const;
    // Resolves a path; for a missing last component returns ERROR_FILE_NOT_FOUND and sets
    // parentCluster to the folder it would live in.
    std::uint32_t lookup(const FatPath& path, Found& out, std::uint32_t* parentCluster = nullptr);
    std::uint32_t updateEntry(const FatOpenFile& file, bool touch);
    std::uint32_t transfer(const std::vector<std::uint32_t>& clusters, std::uint64_t offset,
                           std::uint8_t* data, std::uint32_t length, bool writing);
    void begin();
    DosDateTime now() const;

    std::recursive_mutex mutex_;
    std::shared_ptr<BlockDevice> device_;
    FatGeometry g_;
    FatTable fat_;
    FatClock clock_;
    FatChangeStamp stamp_;
    std::string lastStamp_;
};

} // namespace platform
