/*
 * Turns a refused volume lock into something the user can act on. ClaimVolume tries LockVolume
 * and, on refusal, reads what holds the volume from lastLockHolders. When only mounts hold it, the
 * user is asked, the mounts are ended, and the lock is tried once more. A refusal that remains
 * ends in the picture message naming the holders. RescanPartitions asks the system to re-read the
 * partition table through the open handle.
 */
#include "device/volumeclaim.h"

#include "device/discovery.h"
#include "platform/desktopbus.h"
#include "platform/diskvolumedevice.h"
#include "platform/emulatedmount.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/volumeholders.h"

namespace device {

namespace {

frontend::SkinnedMessage volumeInUse(const std::string& holders) {
    frontend::SkinnedMessage picture;
    picture.text = kVolumeInUseText;
    picture.secondText = holders;
    picture.titleBitmap = 428;
    picture.iconBitmap = 442;
    picture.pictureBitmap = 417;
    return picture;
}

// Unmounts what holds the drive; false with `message` when any of it stays mounted.
bool unmountHolders(const platform::VolumeHolders& holders, std::string& message) {
    // A FUSE mount point takes precedence: when it is set, the listed nodes are not unmounted.
    if (!holders.fuseMountPoint.empty()) {
        return platform::unmountFolder(holders.fuseMountPoint, message);
    }
    // This stops at the first node that fails; nodes before it stay unmounted.
    for (const std::string& node : holders.unmountNodes) {
        const platform::BusResult r = platform::desktopBus()->unmount(node);
        if (!r.ok) {
            message = node + " could not be unmounted: " + r.message;
            return false;
        }
    }
    return true;
}

bool canUnmount(const platform::VolumeHolders& holders) {
    // The offer is made only when mounts alone hold the volume and there is something to unmount.
    return holders.onlyMounted() &&
           (!holders.fuseMountPoint.empty() || !holders.unmountNodes.empty());
}

} // namespace

std::string VolumeHoldersText() {
    return platform::lastLockHolders().describe();
}

std::uint32_t ClaimVolume(DriveContext& drive, frontend::FrontEnd& ui) {
    std::uint32_t error = LockVolume(true, drive);
    if (error == 0) {
        return 0;
    }
    platform::VolumeHolders holders = platform::lastLockHolders();
    if (canUnmount(holders)) {
        // Nothing but a mount holds it: offer to end the mount, then try once more.
        frontend::SkinnedMessage question;
        question.text = "The Velmo Drive is mounted (" + holders.describe() +
                        ") and no program uses it. Unmount it and continue?";
        question.titleBitmap = 440;
        question.iconBitmap = 441;
        question.singleButton = false;
        // Any answer but OK returns the refusal without showing the in-use message.
        if (ui.showMessage(question) != frontend::IDOK) {
            return error;
        }
        std::string message;
        if (unmountHolders(holders, message)) {
            error = LockVolume(true, drive);
            if (error == 0) {
                return 0;
            }
            // Holders are read again so the message below describes the retry's refusal.
            holders = platform::lastLockHolders();
        } else {
            // The unmount failure text is appended, and the first refusal's error is returned.
            ui.showMessage(volumeInUse(holders.describe() + " " + message));
            return error;
        }
    }
    ui.showMessage(volumeInUse(holders.describe()));
    return error;
}

int RescanPartitions(DriveContext& drive, std::string* message) {
    std::uint32_t returned = 0;
    if (platform::deviceIoControl(drive.deviceHandle, platform::IOCTL_DISK_UPDATE_PROPERTIES,
                                  nullptr, 0, nullptr, 0, &returned)) {
        return 0;
    }
    const std::uint32_t error = platform::getLastError();
    // An emulated drive's lack of this control is treated as success.
    if (error == platform::ERROR_INVALID_FUNCTION) {
        return 0; // an emulated drive: the layer reads its zone afresh for every call
    }
    if (message != nullptr) {
        *message = platform::lastRereadMessage();
    }
    return -1;
}

} // namespace device
