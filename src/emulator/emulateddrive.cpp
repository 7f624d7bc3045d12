#include "emulator/emulateddrive.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <time.h>

#include "emulator/firmware.h"
#include "emulator/identity.h"

namespace emulator {

namespace {

// A state file left alone this long can be told unchanged by its inode, size and times: file
// systems keep times in ticks, so a file changed more recently might change again within the
// same tick without its times showing it.
constexpr long long kQuietNs = 2'000'000'000LL;

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// The state file's identity, size and times; empty when the file is missing or not yet quiet.
std::string quietStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long quietBefore = nanoseconds(now) - kQuietNs;
    if (nanoseconds(st.st_mtim) > quietBefore || nanoseconds(st.st_ctim) > quietBefore) {
        return {};
    }
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(nanoseconds(st.st_mtim)) + ':' +
           std::to_string(nanoseconds(st.st_ctim));
}

} // namespace

EmulatedDrive::EmulatedDrive(const std::string& imagePath)
    : imagePath_(imagePath), store_(imagePath), image_(imagePath) {}

bool EmulatedDrive::create(const std::string& imagePath, const CreateOptions& options,
                           std::string& error) {
    if (options.sectors < kMinSectors || options.sectors > kMaxSectors) {
        error = "the disk size must be between 1 MiB and 2 TiB";
        return false;
    }
    if (!validFirmware(options.firmware)) {
        error = "the firmware version must look like 3.02.000";
        return false;
    }
    if (!validDriveId(options.driveId)) {
        error = "the drive id must be 1 to 10 printable characters without spaces";
        return false;
    }
    StateStore store(imagePath);
    StateStore::Lock lock = store.lock();
    if (!lock.held()) {
        error = "cannot lock " + imagePath + ".lock";
        return false;
    }
    if (!DiskImage::create(imagePath, options.sectors, error)) {
        return false;
    }
    DriveState state;
    state.sectors = options.sectors;
    state.firmware = options.firmware;
    state.driveId = options.driveId;
    return store.save(state, error);
}

bool EmulatedDrive::exists(const std::string& imagePath) {
    struct stat st {};
    return ::stat((imagePath + ".state").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::stat(imagePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint32_t EmulatedDrive::defaultStallMs(std::uint8_t commandId) {
    switch (commandId) {
    case 7:
        return 41000;
    case 13:
        return 901000;
    case 16:
        return 31000;
    default:
        return 6000;
    }
}

Response EmulatedDrive::execute(const Request& request) {
    Response response;
    std::uint32_t stallMs = 0;
    {
        std::lock_guard turn(mutex_);
        StateStore::Lock lock = store_.lock();
        DriveState state;
        std::string error;
        if (!lock.held() || !image_.ok() || !loadState(state, error)) {
            response.checkCondition(kInternalTargetFailure);
            return response;
        }
        const DriveState before = state;
        const std::uint8_t id = commandIdOf(request.cdb, request.cdbLength);
        Faults& faults = state.faults;

        if (faults.noAnswerCount > 0) {
            --faults.noAnswerCount;
            stallMs = faults.noAnswerMs != 0 ? faults.noAnswerMs : defaultStallMs(id);
            response.answered = false;
        } else if (faults.checkConditionId != 0 && id == faults.checkConditionId) {
            if (faults.checkConditionCount == 1) {
                faults.checkConditionId = 0;
                faults.checkConditionCount = 0;
            } else if (faults.checkConditionCount > 1) {
                --faults.checkConditionCount;
            }
            if (id != 8) {
                state.lastFailure = 3;
            }
            response.checkCondition(kInternalTargetFailure);
        } else if (faults.shortTransferCount > 0 && request.dataLength >= 2) {
            --faults.shortTransferCount;
            const std::uint32_t half = request.dataLength / 2;
            if (request.direction == Direction::Out) {
                // Half the data arrived: the drive drops the command.
                response.transferred = half;
            } else {
                Firmware(state, image_).run(request, response);
                if (response.transferred > half) {
                    std::memset(request.data + half, 0, request.dataLength - half);
                    response.transferred = half;
                }
            }
        } else {
            Firmware(state, image_).run(request, response);
        }

        if (!(state == before)) {
            keptStamp_.clear();
            if (!store_.save(state, error)) {
                response = Response{};
                response.checkCondition(kInternalTargetFailure);
                return response;
            }
        }
    }
    if (stallMs > 0) {
        // Bounded: the caller has given up by now, and the command is never carried out.
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    }
    return response;
}

bool EmulatedDrive::loadState(DriveState& state, std::string& error) {
    // Under the drive's lock. Every command used to read and parse the state file; a drive
    // written sector by sector (a format writes gigabytes of FAT) paid that for every sector
    // run. A quiet file that looks as it did is what was read then.
    std::string stamp = quietStamp(store_.statePath());
    if (!stamp.empty() && stamp == keptStamp_) {
        state = kept_;
        return true;
    }
    keptStamp_.clear();
    if (!store_.load(state, error)) {
        return false;
    }
    // The stamp taken before the read: a change after it gives the file new times.
    if (!stamp.empty()) {
        kept_ = state;
        keptStamp_ = std::move(stamp);
    }
    return true;
}

bool EmulatedDrive::powerCycle(std::string& error) {
    return modify(
        [](DriveState& s) {
            s.resetSession();
            ++s.powerCycles;
        },
        error);
}

bool EmulatedDrive::readState(DriveState& state, std::string& error) const {
    StateStore::Lock lock = store_.lock();
    if (!lock.held()) {
        error = "cannot lock " + imagePath_ + ".lock";
        return false;
    }
    return store_.load(state, error);
}

bool EmulatedDrive::modify(const std::function<void(DriveState&)>& change, std::string& error) {
    StateStore::Lock lock = store_.lock();
    if (!lock.held()) {
        error = "cannot lock " + imagePath_ + ".lock";
        return false;
    }
    DriveState state;
    if (!store_.load(state, error)) {
        return false;
    }
    change(state);
    return store_.save(state, error);
}

} // namespace emulator
