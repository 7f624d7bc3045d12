#pragma once
// A drive's zone kept in an image file for tests: an endpoint that answers READ(10), WRITE(10)
// and TEST UNIT READY as the drive does (DATA PROTECT when write-protected, NOT READY when the
// media is off line), the volumes mkfs.fat makes on it, and the real tools (mtools, fsck.fat)
// that check what the FAT view wrote.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scsiendpoint.h"

namespace testsupport {

class ImageEndpoint : public platform::ScsiEndpoint {
public:
    explicit ImageEndpoint(std::string imagePath);
    bool execute(platform::ScsiExchange& exchange) override;

    std::atomic<bool> writeProtected{false};
    std::atomic<bool> offline{false};
    // Writes left before every further write fails with a MEDIUM ERROR; -1: none fail.
    std::atomic<long> writesBeforeFailure{-1};
    std::atomic<unsigned long> writes{0};

private:
    void refuse(platform::ScsiExchange& exchange, std::uint8_t key, std::uint8_t asc);
    std::string path_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct FatImage {
    std::string path;
    std::uint32_t volumeSector = 0; // where the boot sector is
    std::uint64_t volumeOffset() const { return std::uint64_t{volumeSector} * 512; }
    // "path@@offset" as mtools takes it.
    std::string mtoolsImage() const;
};

// An image of sizeMiB with a FAT16 or FAT32 volume made by mkfs.fat; with partitioned, sector 0
// is a partition sector and the volume starts at sector 2048.
FatImage makeFatImage(const std::string& path, int fatBits, std::uint32_t sizeMiB, bool partitioned,
                      std::uint32_t sectorsPerCluster = 0);

// Runs a program with an argument vector; returns its exit status, output (stdout and stderr)
// in output.
int runTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// mtools on the image (MTOOLS_SKIP_CHECK set); returns the exit status.
int mtools(const FatImage& image, const std::string& tool, std::vector<std::string> arguments,
           std::string* output = nullptr);
// fsck.fat -n on the volume; true when it reports nothing to fix.
bool fsckClean(const FatImage& image, std::string* output = nullptr);

std::vector<std::uint8_t> readHostFile(const std::string& path);
void writeHostFile(const std::string& path, const std::vector<std::uint8_t>& data);

} // namespace testsupport
