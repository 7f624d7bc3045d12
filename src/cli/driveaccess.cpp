#include "cli/driveaccess.h"

#include "device/transport.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "platform/volumes.h"

namespace cli {

DriveAccess::~DriveAccess() {
    device::CloseDevice(drive_);
}

int DriveAccess::open(const Invocation& in, char letter) {
    const std::string name = std::string(1, letter) + ":";
    if (platform::getDriveType(name) != platform::DRIVE_REMOVABLE) {
        return in.fail(kFailed, "there is no removable drive " + name);
    }
    int probe = device::ProbeLetter(drive_, letter, entry_);
    if (probe == device::kNoResponse) {
        return in.fail(kNoResponse, "drive " + name + " did not answer");
    }
    if (probe != device::kOk) {
        return in.fail(kFailed, "drive " + name + " is not a Velmo Drive this program can use");
    }
    device::DeviceList list;
    list.append(entry_);
    device::SelectDevice(drive_, list, 0);
    device::OpenDevice(drive_);
    if (!drive_.handleOpen) {
        return in.fail(kFailed, "drive " + name + " could not be opened");
    }
    return kDone;
}

int exitCodeOf(int result) {
    if (result == device::kOk) {
        return kDone;
    }
    return result == device::kNoResponse ? kNoResponse : kFailed;
}

} // namespace cli
