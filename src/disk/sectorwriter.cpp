/*
 * Splits each run of sectors into WRITE(10) commands of at most kMaxSectorsPerWrite sectors, adds
 * each successful command's sectors to the running count, and reports that count to the progress
 * callback. write sends the caller's data, while writeZeros sends a reused zero buffer whose first
 * bytes can carry a caller-supplied head. A failed command stops the run at once, and its result
 * is returned.
 */
#include "disk/sectorwriter.h"

#include <algorithm>
#include <utility>

#include "device/commands.h"
#include "device/transport.h"
#include "disk/sector.h"

namespace disk {

namespace {

// A run must end inside the 32-bit sector space of the drive.
bool runFits(std::uint32_t first, std::uint32_t count) {
    // The sum is widened to 64 bits so it cannot wrap. With first FFFFFF80h, a count of 128 ends
    // at FFFFFFFFh and fits, but a count of 129 does not.
    return count == 0 || static_cast<std::uint64_t>(first) + count - 1 <= 0xFFFFFFFFull;
}

} // namespace

SectorWriter::SectorWriter(device::DriveContext& drive, std::uint64_t totalSectors,
                           ProgressCallback progress)
    : drive_(drive), total_(totalSectors), progress_(std::move(progress)) {}

int SectorWriter::send(std::uint32_t first, std::uint32_t count, const std::uint8_t* data) {
    const int result = device::Write10(drive_, first, count, data);
    if (result != device::kOk) {
        return result;
    }
    done_ += count;
    if (progress_) {
        // The total is raised to the count done, so an estimate that is too small never reports
        // more done than in all.
        progress_(done_, std::max(total_, done_));
    }
    return device::kOk;
}

int SectorWriter::write(std::uint32_t first, std::uint32_t count, const std::uint8_t* data) {
    if (!runFits(first, count)) {
        return device::kFailed;
    }
    while (count > 0) {
        const std::uint32_t chunk = std::min(count, kMaxSectorsPerWrite);
        if (const int result = send(first, chunk, data); result != device::kOk) {
            return result;
        }
        first += chunk;
        count -= chunk;
        data += static_cast<std::size_t>(chunk) * kSectorSize;
    }
    return device::kOk;
}

int SectorWriter::writeZeros(std::uint32_t first, std::uint32_t count,
                             std::span<const std::uint8_t> head) {
    if (!runFits(first, count) || head.size() > kSectorSize) {
        return device::kFailed;
    }
    zeros_.assign(static_cast<std::size_t>(kMaxSectorsPerWrite) * kSectorSize, 0);
    std::copy(head.begin(), head.end(), zeros_.begin());
    bool headPending = !head.empty();
    while (count > 0) {
        const std::uint32_t chunk = std::min(count, kMaxSectorsPerWrite);
        if (const int result = send(first, chunk, zeros_.data()); result != device::kOk) {
            return result;
        }
        // The head is cleared only after the first chunk is sent, so only the run's first sector
        // carries it.
        if (headPending) {
            std::fill_n(zeros_.begin(), head.size(), 0);
            headPending = false;
        }
        first += chunk;
        count -= chunk;
    }
    return device::kOk;
}

} // namespace disk
