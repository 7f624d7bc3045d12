#pragma once
// Writes runs of sectors to the zone the drive shows, through WRITE(10) commands of at most 128
// sectors (64 KB) each, and reports how far a long job has got.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "device/drivecontext.h"

namespace disk {

// Called after every command of a long job with the sectors written so far and the sectors the
// job writes in all.
using ProgressCallback = std::function<void(std::uint64_t sectorsDone, std::uint64_t sectorsTotal)>;

inline constexpr std::uint32_t kMaxSectorsPerWrite = 128;

class SectorWriter {
public:
    SectorWriter(device::DriveContext& drive, std::uint64_t totalSectors,
                 ProgressCallback progress = {});

    // Writes `count` sectors from `data` (count x 512 bytes) from sector `first` on. Returns 0 or
    // the result of the first failing command, which ends the run.
    int write(std::uint32_t first, std::uint32_t count, const std::uint8_t* data);

    // Writes `count` sectors of zeros from `first` on; `head` (at most 512 bytes) is laid over
    // the start of the first sector.
    int writeZeros(std::uint32_t first, std::uint32_t count,
                   std::span<const std::uint8_t> head = {});

    std::uint64_t sectorsDone() const { return done_; }

private:
    int send(std::uint32_t first, std::uint32_t count, const std::uint8_t* data);

    device::DriveContext& drive_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    ProgressCallback progress_;
    std::vector<std::uint8_t> zeros_;
};

} // namespace disk
