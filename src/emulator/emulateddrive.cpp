#include "emulator/emulateddrive.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "emulator/firmware.h"
#include "emulator/identity.h"

namespace emulator {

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
        StateStore::Lock lock = store_.lock();
        DriveState state;
        std::string error;
        if (!lock.held() || !image_.ok() || !store_.load(state, error)) {
            response.checkCondition(kInternalTargetFailure);
            return response;
        }
        const std::string before = serialize(state);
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

        if (serialize(state) != before && !store_.save(state, error)) {
            response = Response{};
            response.checkCondition(kInternalTargetFailure);
            return response;
        }
    }
    if (stallMs > 0) {
        // Bounded: the caller has given up by now, and the command is never carried out.
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    }
    return response;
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
