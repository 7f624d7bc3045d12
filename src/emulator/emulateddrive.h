#pragma once
// One emulated drive: the disk image at a path, its state file and lock file beside it. Every
// command takes the drive's lock, so several processes (the program, zentrikctl, tests) using
// the same drive see one state.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "emulator/diskimage.h"
#include "emulator/drivestate.h"
#include "emulator/scsicommand.h"
#include "emulator/statestore.h"

namespace emulator {

// The largest disk: sector numbers and the sector counts the drive reports are 32-bit.
inline constexpr std::uint64_t kMaxSectors = 0xFFFFFFFFull;
// The smallest disk that still holds a partition sector, its gap and a small volume.
inline constexpr std::uint64_t kMinSectors = 2048;

struct CreateOptions {
    std::uint64_t sectors = 0;
    std::string firmware = "3.02.000"; // "X.YY.ZZZ"
    std::string driveId;               // 1 to 10 characters
};

class EmulatedDrive {
public:
    explicit EmulatedDrive(const std::string& imagePath);

    // A blank drive: zeros on the disk and no zone information. Replaces a drive at that path.
    static bool create(const std::string& imagePath, const CreateOptions& options,
                       std::string& error);
    // True when `imagePath` has the state file of an emulated drive beside it.
    static bool exists(const std::string& imagePath);

    const std::string& imagePath() const { return imagePath_; }

    // Runs one command under the drive's lock. A command the drive does not answer (a fault set
    // for tests) stalls for longer than the caller waits and comes back with answered false.
    Response execute(const Request& request);

    // Unplugging and plugging in again: login, retry counter, media state, a pending layout and
    // an armed erase are forgotten; zones, password, hint and write-protect stay.
    bool powerCycle(std::string& error);

    bool readState(DriveState& state, std::string& error) const;
    // Changes the state under the drive's lock (settings and faults).
    bool modify(const std::function<void(DriveState&)>& change, std::string& error);

    // How long an unanswered command stalls by default: the command's time-out in the drive's
    // command set plus a second.
    static std::uint32_t defaultStallMs(std::uint8_t commandId);

private:
    // The state as the state file holds it, read again only when the file may have changed.
    bool loadState(DriveState& state, std::string& error);

    std::string imagePath_;
    StateStore store_;
    DiskImage image_;
    // Commands of one drive object from several threads take turns (the file lock is per
    // process as well, but the kept state is this object's).
    std::mutex mutex_;
    DriveState kept_;
    std::string keptStamp_; // what the state file looked like when kept_ was read or written
};

} // namespace emulator
